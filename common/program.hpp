// Older name of common/program_end.hpp, kept for the files that still
// include it; new code includes program_end.hpp (ends) or runner.hpp (runs).
#pragma once

#include "common/program_end.hpp"
