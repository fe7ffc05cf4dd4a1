// The dialogue of rootmod: ask for a and p, find the root with its work shown,
// and state the answer as a congruence.
#include <string>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/derived.hpp"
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
    mark(MarkKind::question_begin, "Enter $a =$ ");
    write_prose("Enter $a =$ ");
    a = read_number();
    mark(MarkKind::question_end);
    mark(MarkKind::question_begin, "Enter $p =$ ");
    write_prose("Enter $p =$ ");
    p = read_number();
    mark(MarkKind::question_end);
    // The problem in words, as a sheet states it, for the document.
    mark(MarkKind::problem, "Find $x$ with $x² ≡ " + whole_to_text(a) + " (mod " + whole_to_text(p) + ")$.");

    // By value: the answer line shows a as entered, not its residue.
    x = sqrt_mod(a, p);

    mark(MarkKind::conclusion_begin);
    write_prose("$");
    // Without a trace the root is a reduced at once (p = 2, or a = 0 (mod p)).
    if (x == 0 || p == 2)
        write_derived(x, "$x =$ ", "$x$ is $a = {}$ reduced modulo $p = {}$", {a, p});
    else
        write_derived(x, "$x =$ ", "$x$ is the smaller of the last $r$ and $p - r$, with $p = {}$", {p});
    write_prose("² ≡ ");
    write_whole(a);
    write_prose(" (mod ");
    write_whole(p);
    write_prose(")$");
    // Both roots, x and p - x, for the document; one where they are the same.
    const std::string modulo = " (mod " + whole_to_text(p) + ")$.";
    if (x == 0 || 2 * x == p)
        mark(MarkKind::document_text, ", so the root is $x ≡ " + whole_to_text(x) + modulo);
    else
        mark(MarkKind::document_text, ", so the roots are $x ≡ ±" + whole_to_text(x) + modulo);
    end_line();
    end_program({Outcome::Kind::root, x.value(), p.value()});
}

}  // namespace rootmod
