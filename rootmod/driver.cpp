// The dialogue of rootmod: ask for a and p, find the root with its work shown,
// and state the answer as a congruence.
#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/number_text.hpp"
#include "common/numbers/whole.hpp"
#include "rootmod/rootmod.hpp"

namespace rootmod {

Whole a, p, x;
bool show_work = false;

void run() {
    // Every run starts afresh: a process may run the program more than once.
    a = p = x = 0;
    show_work = true;

    // Each question marked with its prompt, the answer being the line read.
    mark(MarkKind::question_begin, "Enter a = ");
    write_text("Enter a = ");
    a = read_number();
    mark(MarkKind::question_end);
    mark(MarkKind::question_begin, "Enter p = ");
    write_text("Enter p = ");
    p = read_number();
    mark(MarkKind::question_end);

    // By value: the answer line shows a as entered, not its residue.
    x = sqrt_mod(a, p);

    mark(MarkKind::conclusion_begin);
    write_whole(x);
    write_text("² ≡ ");
    write_whole(a);
    write_text(" (mod ");
    write_whole(p);
    write_text(")");
    end_line();
    end_program(0);
}

}  // namespace rootmod
