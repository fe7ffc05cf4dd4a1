// Placeholder until the walkthrough lands.
#include "walkthrough.hpp"
namespace mulwalk { void run() {} }
