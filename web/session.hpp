// One run of a program on the page: the real terminal display (over
// common/platform/web/tty.cpp) with a plain display alongside it, whose text, exactly what
// print mode writes for the same answers, the page offers as "Save text" and
// "Copy text". The page also learns what the program waits for (a typed line
// or a pause: Module.tty.waiting) and each line it read (Module.tty.answered),
// for its touch keys and for the link that types a run's answers.
#pragma once

// Runs the body to its end and gives its exit code; the session's text goes
// to the page (Module.tty.transcript) whatever the end.
int run_in_browser(void (*body)());
