// Running a program body in-process against scripted keys, for tests.
#pragma once

#include <string>

// Opens a scripted console session with `keys` (see console::open_scripted),
// runs the body and closes the session; returns the exit code the program
// would have ended with (-1 when the keys ran out). The screen stays for
// inspection through the console:: queries.
int run_scripted(void (*body)(), std::string keys);
