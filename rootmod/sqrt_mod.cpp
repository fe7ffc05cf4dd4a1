// Placeholder until the square root lands.
#include "rootmod.hpp"
namespace rootmod { void run() {} }
