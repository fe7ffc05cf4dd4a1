// The square root modulo p by the Tonelli-Shanks method, written out as a
// worked example while show_work is on. On the way it checks what must hold
// for a prime p (Euler's criterion, Fermat's little theorem, the square roots
// of 1) and says so when p fails one of them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/derived.hpp"
#include "common/numbers/number_text.hpp"
#include "common/numbers/whole.hpp"
#include "rootmod/euler_power.hpp"
#include "rootmod/residue/residue.hpp"
#include "rootmod/rootmod.hpp"

namespace rootmod {

namespace {

// Writes v one row up, just right of the base; the cursor comes back to the
// base row after the gap that v leaves there.
void raise_exponent(Work v) {
    go_to(cursor_column(), cursor_row() - 1);
    mark(MarkKind::exponent_begin);
    write_whole(v);
    mark(MarkKind::exponent_end);
    go_to(cursor_column(), cursor_row() + 1);
}

// The same for an exponent the run derives, named (write_derived): a tutor
// asks for it from its place one row up, below the base row.
void raise_derived(Work v, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers) {
    go_to(cursor_column(), cursor_row() - 1);
    mark(MarkKind::exponent_begin);
    write_derived(v, prompt, rule, numbers);
    mark(MarkKind::exponent_end);
    go_to(cursor_column(), cursor_row() + 1);
}

// " (mod <p>)", as the congruences of the trace end.
void write_mod(Whole p) {
    write_text(" (mod ");
    write_whole(p);
    write_text(")");
}

// A line of prose, its formulas between $ signs (write_prose).
void write_line(const char* text) {
    write_prose(text);
    end_line();
}

// Every stop opens the run's conclusion.
void begin_stop() { mark(MarkKind::conclusion_begin); }

// "p = <p> is composite", the first line of every stop that finds p composite.
void write_p_is_composite(Whole p) {
    begin_stop();
    write_prose("$p = ");
    write_whole(p);
    write_line("$ is composite");
}

[[noreturn]] void even_stop(Whole p) {
    begin_stop();
    write_whole(p);
    write_text(" is composite because ");
    write_whole(p);
    write_line(" is even.");
    end_program({Outcome::Kind::even});
}

// Euler's criterion: z^((p-1)/2) must be 1 or -1.
[[noreturn]] void stop_not_plus_minus_one(Whole p, Whole z, Whole w) {
    write_p_is_composite(p);
    write_prose("because $");
    write_whole(z);
    write_prose("^((p-1)/2) ≡ ");
    write_derived(w, "${}^((p-1)/2) ≡$ ", "raise $z = {}$ to the power $(p-1)/2 = {}$ modulo ${}$",
                  {z, z, (p - 1) / 2, p});
    write_line(" (mod p)$,");
    write_line("not $±1 (mod p)$ as it should be.");
    end_program({Outcome::Kind::composite_by_euler});
}

// Fermat's little theorem: a^(p-1) must be 1.
[[noreturn]] void stop_fermat(Whole p, Whole a, Whole u) {
    write_p_is_composite(p);
    write_prose("because $");
    write_whole(a);
    write_prose("^(p-1) ≡ ");
    write_derived(u, "${}^(p-1) ≡$ ", "raise $a = {}$ to the power $p - 1 = {}$ modulo ${}$",
                  {a, a, p - 1, p});
    write_line(" (mod p)$,");
    write_line("not $1$ as it should be.");
    end_program({Outcome::Kind::composite_by_fermat});
}

// Modulo a prime the only square roots of 1 are 1 and -1. The root found
// is the last of b, b², b⁴, ... before 1.
[[noreturn]] void stop_square_root_of_one(Whole p, Whole b, Whole u) {
    write_p_is_composite(p);
    write_prose("because $");
    write_derived(u, "$u =$ ", "$u$ is the last of $b = {}$, $b²$, $b^(4)$, ... before $1 (mod {})$", {b, p});
    write_line("² ≡ 1 (mod p)$");
    write_prose("but $");
    write_whole(u);
    write_line(" is not ≡ ±1 (mod p)$ as it should be.");
    end_program({Outcome::Kind::composite_by_root_of_one});
}

[[noreturn]] void stop_nonresidue(Whole p, Whole a) {
    begin_stop();
    write_whole(a);
    write_text(" is a quadratic nonresidue of ");
    write_whole(p);
    end_line();
    write_text("(assuming that ");
    write_whole(p);
    write_line(" really is prime).");
    end_program({Outcome::Kind::no_root});
}

// Modulo a prime every pass halves the order of b at least; only a composite
// p can leave it where it was, and the passes would then never end.
[[noreturn]] void stop_order_not_fallen(Whole p) {
    write_p_is_composite(p);
    write_line("because the order of $b$ did not fall,");
    write_line("as it must when $p$ is prime.");
    end_program({Outcome::Kind::order_not_fallen});
}

[[noreturn]] void stop_wrong_answer(Whole p) {
    begin_stop();
    write_line("The algorithm produced an incorrect answer.");
    write_text("Are you SURE that ");
    write_whole(p);
    write_line(" is prime?");
    end_program({Outcome::Kind::wrong_answer});
}

// The table of the passes: its columns' header labels and field widths, for
// the header and every row. A value is right-aligned in its field; a label
// stands in the last cell of its field (the prime of k' one beyond it). Each
// column is named by the value it holds: the labels n and b stand over b and
// d.
struct TableColumn {
    std::string_view label;
    int width;
};
constexpr TableColumn column_b{"n", 8}, column_k{"k", 4}, column_k_prime{"k'", 4}, column_r{"r", 8},
    column_d{"b", 8}, column_c{"c", 8};
constexpr TableColumn table_columns[] = {column_b, column_k, column_k_prime, column_r, column_d, column_c};

// The header, "       n   k   k'      r       b       c", laid out from the
// columns when compiling: each label after blanks up to its field's last cell.
constexpr std::size_t header_length() {
    std::size_t end = 0, length = 0;
    for (const TableColumn& column : table_columns) {
        end += static_cast<std::size_t>(column.width);
        length = std::max(length, end - 1) + column.label.size();
    }
    return length;
}
constexpr std::array<char, header_length()> table_header = [] {
    std::array<char, header_length()> cells{};
    std::size_t end = 0, at = 0;
    for (const TableColumn& column : table_columns) {
        end += static_cast<std::size_t>(column.width);
        for (; at < end - 1; ++at) cells[at] = ' ';
        for (const char c : column.label) cells[at++] = c;
    }
    return cells;
}();

// The labels alone, tab-separated, for a display that draws its own table.
constexpr std::size_t labels_length() {
    std::size_t length = 0;
    for (const TableColumn& column : table_columns) length += column.label.size() + 1;
    return length - 1;
}
constexpr std::array<char, labels_length()> table_label_cells = [] {
    std::array<char, labels_length()> cells{};
    std::size_t at = 0;
    for (const TableColumn& column : table_columns) {
        if (at > 0) cells[at++] = '\t';
        for (const char c : column.label) cells[at++] = c;
    }
    return cells;
}();
constexpr std::string_view table_labels{table_label_cells.data(), table_label_cells.size()};

// The first four columns of a table row: b, k, k', r. Those of the first
// row stand in the trace above it but k'; each later row's but k are the
// pass's, and k the last row's k'.
void write_k_prime(std::int16_t k_prime, Whole b, Whole p) {
    write_derived(k_prime, "$k' =$ ", "$k'$ counts the squarings that take ${}$ to $1 (mod {})$", {b, p},
                  column_k_prime.width);
}

void write_first_row_start(Whole b, std::int16_t k, std::int16_t k_prime, Whole r, Whole p) {
    write_whole(b, column_b.width);
    write_whole(k, column_k.width);
    write_k_prime(k_prime, b, p);
    write_whole(r, column_r.width);
}

// After a pass that took b to c*b and r to d*r (the row above's values).
void write_row_start(Whole b, std::int16_t k, std::int16_t k_prime, Whole r, Whole c, Whole d, Whole b_before,
                     Whole r_before, Whole p) {
    write_derived(b, "$n =$ ", "the new $n$ is $c∙n$ of the row above: ${}∙{} (mod {})$", {c, b_before, p},
                  column_b.width);
    write_whole(k, column_k.width);
    write_k_prime(k_prime, b, p);
    write_derived(r, "$r =$ ", "the new $r$ is $b∙r$ of the row above: ${}∙{} (mod {})$", {d, r_before, p},
                  column_r.width);
}

}  // namespace

Whole sqrt_mod(Whole a, Whole p) {
    // The nearest quotient leaves a remainder within p of zero either way.
    Whole t = a / p;
    a = a - t * p;
    if (a < 0) a = a + p;

    if (p == 2) return a;
    if (a == 0) return 0;

    t = p / 2;
    if (p == 2 * t) even_stop(p);

    // p - 1 = 2^k * m with m odd. For an odd dividend the stored half is
    // rounded, and twice it differs from the dividend: that ends the halving.
    t = p - 1;
    Whole half = t / 2;
    std::int16_t k = -1;
    Whole m;
    do {
        m = t;
        t = m / 2;
        ++k;
    } while (m == 2 * t);

    if (show_work) {
        end_line();
        end_line();
        write_prose("$");
        write_derived(p - 1, "$p - 1 =$ ", "$p - 1$ with $p = {}$", {p});
        write_prose(" = 2");
        raise_derived(k, "$k =$ ", "$k$ counts the factors 2 of $p - 1 = {}$", {p - 1});
        write_prose("∙");
        write_derived(m, "$m =$ ", "$m$ is the odd part of $p - 1 = {}$: $p - 1 = 2^(k)∙m$", {p - 1});
        write_prose("$");
        end_line();
    }

    // r = a^((m+1)/2) and b = a^m, so that r² = b*a.
    Whole exponent = (m - 1) / 2;
    Whole s = pow_mod(a, exponent, p);
    Whole r = mul_mod(a, s, p);
    s = mul_mod(s, s, p);
    Whole b = mul_mod(a, s, p);

    if (show_work) {
        end_line();
        end_line();
        write_prose("Put $r ≡ ");
        write_whole(a);
        raise_derived((m + 1) / 2, "$(m+1)/2 =$ ", "$(m+1)/2$ with $m = {}$", {m});
        write_mod(p);
        write_prose("$");
        end_line();
        end_line();
        write_prose("Then $");
        write_derived(r, "$r =$ ", "$r ≡ a^((m+1)/2) = {}^({}) (mod {})$", {a, (m + 1) / 2, p});
        write_prose("² ≡ ");
        write_derived(b, "$b =$ ", "$b ≡ a^(m) = {}^({}) (mod {})$", {a, m, p});
        write_prose("∙");
        write_whole(a);
        write_mod(p);
        write_prose("$");
        end_line();
    }

    if (b > 1) {
        // The first z from 10001 upward with z^((p-1)/2) = -1. Every residue
        // class comes round within p candidates, and for a composite p some
        // class fails Euler's criterion before the search could run on. So any
        // start would do for the method; 10001 is the one the worked examples
        // and the manual show, a z that stands apart from their small numbers.
        Whole z = 10000;
        Whole w;
        // For a composite p whose factors are all large this can run through
        // hundreds of thousands of candidates: let Ctrl-Break in meanwhile.
        // euler_power gives pow_mod (z, half, p), mostly from the kept powers
        // of z's prime factors.
        for (;;) {
            poll_break();
            z = z + 1;
            w = euler_power(z, half, p);
            if (w > 1 && w < p - 1) stop_not_plus_minus_one(p, z, w);
            if (w == p - 1) break;
        }
        Whole c = pow_mod(z, m, p);

        if (show_work) {
            write_whole(z);
            write_prose(" is a quadratic nonresidue $(mod ");
            write_whole(p);
            write_prose(")$.");
            end_line();
            // Found by a search nobody makes by hand: the check that proves it.
            check_derived(w, -1, "${}^((p-1)/2) ≡$ ",
                          "a nonresidue $z$ has $z^((p-1)/2) ≡ -1$: here ${}^({}) (mod {})$",
                          {z, z, half, p});
            end_line();

            write_prose("Hence $");
            write_whole(z);
            raise_exponent(m);
            write_prose(" ≡ ");
            write_derived(c, "$c =$ ", "$c ≡ z^(m) = {}^({}) (mod {})$", {z, m, p});
            write_mod(p);
            write_prose("$");
            // The screen runs "(mod p)" into the word; the document does not.
            mark(MarkKind::document_text, " ");
            write_prose("has order $2");
            raise_exponent(k);
            write_prose("$");
            end_line();
            end_line();

            write_prose("$z = ");
            write_whole(z);
            write_prose("$, $k = ");
            write_whole(k);
            write_prose("$ $m = ");
            write_whole(m);
            write_prose("$ $c = ");
            write_whole(c);
            write_prose("$");
            end_line();
            end_line();

            mark(MarkKind::table_begin, table_labels);
            write_text({table_header.data(), table_header.size()});
            end_line();
            end_line();
        }

        // The order of b is 2^k': square until 1, but no further than a^(p-1).
        t = b;
        std::int16_t k_prime = 0;
        Whole u;
        do {
            poll_break();
            u = t;
            t = mul_mod(u, u, p);
            ++k_prime;
        } while (!(t == 1 || k_prime > k));
        if (k_prime > k) stop_fermat(p, a, u);
        if (u < p - 1) stop_square_root_of_one(p, b, u);
        if (k_prime == k) {
            // u = a^((p-1)/2) = -1: Euler's criterion says a is a nonresidue.
            check_derived(u, -1, "${}^((p-1)/2) ≡$ ",
                          "$a$ has no root when $a^((p-1)/2) ≡ -1$: here ${}^({}) (mod {})$",
                          {a, a, half, p});
            stop_nonresidue(p, a);
        }

        if (show_work) write_first_row_start(b, k, k_prime, r, p);

        Whole d;
        for (;;) {
            // d = c^(2^(k-k'-1)) has order 2^(k'+1); d² cancels the top of b's order.
            const auto squarings = static_cast<std::int16_t>(k - k_prime - 1);
            const Whole c_before = c;
            for (std::int16_t i = 1; i <= squarings; ++i) c = mul_mod(c, c, p);
            d = c;
            c = mul_mod(d, d, p);
            if (show_work) {
                write_derived(d, "$b =$ ", "$c = {}$ squared $k - k' - 1 = {}$ times $(mod {})$",
                              {c_before, squarings, p}, column_d.width);
                write_derived(c, "$c =$ ", "the new $c$ is the square of $b = {}$ $(mod {})$", {d, p},
                              column_c.width);
                end_line();
            }
            const Whole b_before = b, r_before = r;
            r = mul_mod(d, r, p);
            b = mul_mod(c, b, p);

            k = k_prime;
            t = b;
            k_prime = 0;
            while (t > 1) {
                poll_break();
                t = mul_mod(t, t, p);
                ++k_prime;
            }
            if (show_work) write_row_start(b, k, k_prime, r, c, d, b_before, r_before, p);

            if (b == 1) {
                end_line();
                if (show_work) mark(MarkKind::table_end);
                break;
            }
            if (k_prime == k) {
                end_line();
                stop_order_not_fallen(p);
            }
        }
    }

    // The smaller of r and p - r, checked before it is given out.
    if (2 * r > p) r = p - r;
    t = mul_mod(r, r, p);
    if (t != a) stop_wrong_answer(p);
    return r;
}

}  // namespace rootmod
