// The dialogue of the walkthrough: choose d, enter a, b and m, reduce a and b,
// then multiply directly or hand over to the reduction loop, and close.
#include <cstdint>
#include <string>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/derived.hpp"
#include "common/numbers/number_text.hpp"
#include "common/numbers/whole.hpp"
#include "mulwalk/walkthrough.hpp"

namespace mulwalk {

// These values live at namespace scope and outlast a run, and one process may run the program many
// times, as when exercises are checked. Whatever is added here needs its reset in reset_values.
std::int16_t d = 0;
Whole limit, root, max_m;
std::string limit_text, max_m_text;
Whole a, b, a0, b0, m, s;
Whole g, a_prime, r, b_prime, s_prime;
std::int16_t mark_column = 0;

namespace {

// Writes the refusal as the run's conclusion before ending with modulus_out_of_range, so it does
// not return and least_residue can go on with a modulus in range.
[[noreturn]] void modulus_stop(Whole modulus, const char* complaint) {
    mark(MarkKind::conclusion_begin);
    write_text("The modulus ");
    write_whole(modulus);
    write_text(complaint);
    end_line();
    end_program({Outcome::Kind::modulus_out_of_range});
}

// The working values start afresh on every run.
void reset_values() {
    d = 0;
    limit = root = max_m = 0;
    limit_text.clear();
    max_m_text.clear();
    a = b = a0 = b0 = m = s = 0;
    g = a_prime = r = b_prime = s_prime = 0;
    mark_column = 0;
}

}  // namespace

// The value must already be reduced by the global m, because that is the modulus written after it.
// Where a tutor is at work, write_derived asks for the value before it appears.
void write_residue_of(Whole value, char close, std::string_view prompt, std::string_view rule,
                      std::initializer_list<Work> numbers) {
    write_derived(value, prompt, rule, numbers);
    write_text(" (mod ");
    write_whole(m);
    write_char(')');
    write_char(close);
}

// The modulus is tested before the division, so zero never reaches it. An m entered in run lies in
// 1 .. max_m and passes both tests.
Whole least_residue(Whole a, Whole m) {
    if (!(m > 0)) modulus_stop(m, " must be positive.");
    if (m > 1000000000000000000LL) modulus_stop(m, " must not exceed 1E18.");
    // The nearest quotient leaves a remainder of either sign, within one
    // modulus of zero.
    Whole q = a / m;
    // Storing a / m in a Whole rounds to nearest, so r can be negative: -7 and 5 give q = -1 and r
    // = -2, then 3; 8 and 5 give q = 2 and r = -2, also 3.
    Whole r = a - q * m;
    if (r < 0) r = r + m;
    return r;
}

void run() {
    reset_values();

    clear_screen();
    write_prose("Suppose that arithmetic can be performed up to $2d$ digits,");
    end_line();
    d = static_cast<std::int16_t>(
        enter_bounded(cursor_column(), cursor_row(), "where $d =$ ", "$1 ≤ d ≤ 9$", 1, 9).value());

    limit = 1;
    root = 1;
    // Gives root = 10^d and limit = 10^(2d): 100 and 10000 for d = 2. At d = 9 limit is 10^18,
    // which a Whole still holds; d = 10 would raise error 207.
    for (int i = 0; i < d; ++i) {
        root = root * 10;
        limit = limit * 100;
    }
    // The store rounds to nearest, and as the fraction is always one third it rounds down: 10000 /
    // 3 becomes 3333.
    max_m = limit / 3;

    clear_screen();
    write_prose("Will find $a*b (mod m)$ where");
    end_line();
    limit_text = whole_to_text(limit);
    max_m_text = whole_to_text(max_m);
    a = enter_bounded(cursor_column(), cursor_row(), "  $a =$ ", "$│a│ ≤ " + limit_text + "$", -limit, limit);
    b = enter_bounded(cursor_column(), cursor_row(), "  $b =$ ", "$│b│ ≤ " + limit_text + "$", -limit, limit);
    m = enter_bounded(cursor_column(), cursor_row(), "    $m =$ ", "$1 ≤ m ≤ " + max_m_text + "$", 1, max_m);
    // a and b are overwritten by their residues below; the rules told to the student and the
    // closing congruence need the numbers as entered.
    a0 = a;
    b0 = b;
    // The problem in words, as a sheet states it, for the document.
    mark(MarkKind::problem, "Reduce $" + whole_to_text(a0) + "*" + whole_to_text(b0) + "$ modulo $" +
                                whole_to_text(m) + "$ with arithmetic up to $" + std::to_string(2 * d) +
                                "$ digits.");

    write_prose("We first reduce $a$ and $b (mod m)$,");
    end_line();
    mark(MarkKind::steps_begin);
    write_text("a ≡ a' (mod m)   ");
    write_whole(a);
    write_text(" ≡ ");
    // Reduced only after the old value is on the row, since both sides of the congruence come from
    // the same variable.
    a = least_residue(a, m);
    write_residue_of(a, ',', "$a' =$ ", "$a'$ is the residue of $a = {}$ modulo $m = {}$ with $0 ≤ a' < m$",
                     {a0, m});
    end_line();
    write_text("b ≡ b' (mod m)   ");
    write_whole(b);
    write_text(" ≡ ");
    b = least_residue(b, m);
    write_residue_of(b, '.', "$b' =$ ", "$b'$ is the residue of $b = {}$ modulo $m = {}$ with $0 ≤ b' < m$",
                     {b0, m});
    end_line();
    mark(MarkKind::steps_end);
    end_line();
    pause_line();

    write_prose("We now continue with $a'$ and $b'$ in place of $a$ and $b$.");
    end_line();
    write_text("We can perform integer arithmetic on numbers up to ");
    write_whole(limit);
    write_char('.');
    end_line();

    if (root > m) {
        // m < 10^d, so m² and every product of residues stay below limit.
        write_prose("Since $m² < ");
        write_whole(limit);
        write_prose("$, we may calculate $a*b$,");
        end_line();
        write_prose("and reduce this $(mod m)$.");
        end_line();
        s = a * b;
        mark(MarkKind::steps_begin);
        write_text("a*b = s          ");
        write_whole(a);
        write_char('*');
        write_whole(b);
        write_text(" = ");
        write_derived(s, "$s =$ ", "$s = a*b = {}*{}$", {a, b});
        write_char(',');
        end_line();
        write_text("  s ≡ s' (mod m)   ");
        write_whole(s);
        write_text(" ≡ ");
        // s is about to be replaced by its residue, while the rule has to name the unreduced
        // product.
        const Whole product = s;
        s = least_residue(s, m);
        write_residue_of(s, '.', "$s' =$ ",
                         "$s'$ is the residue of $s = {}$ modulo $m = {}$ with $0 ≤ s' < m$", {product, m});
        end_line();
        mark(MarkKind::steps_end);
        end_line();
    } else {
        // Starts from the reduced a and b. The conclusion below reads s whichever path ran, so the
        // loop has to leave the final residue there.
        reduction_loop();
    }

    mark(MarkKind::conclusion_begin);
    write_prose("$");
    write_whole(a0);
    write_prose("*");
    write_whole(b0);
    write_prose(" ≡ ");
    write_whole(s);
    write_prose(" (mod ");
    write_whole(m);
    write_prose(")$");
    end_line();
    pause_line();
    // The outcome carries the residue and modulus as plain integers; choose_exercises compares
    // them with its own exact result and drops an exercise that differs.
    end_program({Outcome::Kind::residue, s.value(), m.value()});
}

}  // namespace mulwalk
