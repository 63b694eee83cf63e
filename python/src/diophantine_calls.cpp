#include "diophantine_calls.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "engine/diophantine/diophantine.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// The equation of a text, as the command reads its operand, or of six integers.
QuadraticEquation equation_from_python(py::handle value) {
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        try {
            return parse_equation(text);
        } catch (const EquationError& e) {
            throw py::value_error("not a quadratic equation in x and y: " + quoted(text) + ": " +
                                  e.message);
        }
    }
    const py::sequence six = py::reinterpret_borrow<py::sequence>(value);
    if (six.size() != 6)
        throw py::value_error("six coefficients (a, b, c, d, e, f) of a x^2 + b xy + c y^2 + "
                              "d x + e y + f = 0: " +
                              std::to_string(six.size()) + " given");
    std::array<Integer, 6> c;
    for (std::size_t i = 0; i < 6; ++i)
        c[i] = integer_from_python(six[i]);
    return {c[0], c[1], c[2], c[3], c[4], c[5]};
}

// What a point will take as a Python tuple of two ints.
std::uint64_t point_bytes(const Point& p) {
    return 2 * python_term_bytes +
           (mpz_size(p.x.get_mpz_t()) + mpz_size(p.y.get_mpz_t())) * sizeof(mp_limb_t);
}

// The members of each family and the solutions in the box, found off the GIL.
struct Worked {
    DiophantineAnswer answer;
    std::vector<std::vector<Point>> family_members, recurrence_members;
    std::vector<Point> solutions; // with a bound
};

// A hyperbola's members grow by the unit's size a step: counted as they are made.
struct Tally {
    const StopFlag& flag;
    std::uint64_t bytes = 0;
    void add(const Point& p) {
        stop_if_asked(flag);
        bytes += point_bytes(p);
        check_fits("the members of the families", 2 * bytes); // here and as Python's
    }
};

// T^t(start), t = -count .. count, in the order of t, as members_around gives them.
std::vector<Point> listed_members(const RecurrenceFamily& f, std::uint64_t count, Tally& tally) {
    std::vector<Point> out;
    Point p = f.start;
    for (std::uint64_t i = 0; i < count; ++i) {
        p = apply(f.backward, p);
        tally.add(p);
        out.push_back(p);
    }
    std::reverse(out.begin(), out.end());
    tally.add(f.start);
    out.push_back(p = f.start);
    for (std::uint64_t i = 0; i < count; ++i) {
        p = apply(f.forward, p);
        tally.add(p);
        out.push_back(p);
    }
    return out;
}

std::vector<Point> listed_members(const PolynomialFamily& f, std::uint64_t count, Tally& tally) {
    std::vector<Point> out;
    const Integer c(std::to_string(count));
    for (Integer t = -c; t <= c; ++t) {
        out.push_back(member(f, t));
        tally.add(out.back());
    }
    return out;
}

// The bytes the members t = -count .. count of every family will take, at the least, foretold
// before any is made: each point once here and once as Python's two ints, whose tuple the
// solutions share.  A hyperbola's (U, V) = reduced(x, y) grows by the eigenvalue lambda of T's
// matrix a step, lambda + 1/lambda = |trace| >= 3, so lambda >= 2: member t has at least
// |t| log2(lambda) - slack bits, slack the bits of the start, the reduced map and D, which
// bound how much smaller (x, y) can be than (U, V).
double foretold_bytes(const DiophantineAnswer& a, std::uint64_t count) {
    const double points = 2.0 * static_cast<double>(count) + 1.0;
    const double families = static_cast<double>(a.families.size() + a.recurrences.size());
    double bytes = families * points * 2.0 * static_cast<double>(python_term_bytes);
    for (const RecurrenceFamily& f : a.recurrences) {
        const Integer trace = abs(f.forward.p + f.forward.s);
        const double lambda = (trace.get_d() + std::sqrt(trace.get_d() * trace.get_d() - 4.0)) / 2;
        const double growth = std::log2(std::max(lambda, 2.0));
        double slack = 8.0;
        for (const Integer* v : {&f.start.x, &f.start.y, &f.reduced.p, &f.reduced.q, &f.reduced.k,
                                 &f.reduced.r, &f.reduced.s, &f.reduced.l, &f.radicand})
            slack += static_cast<double>(mpz_sizeinbase(v->get_mpz_t(), 2));
        // Sum over t = 1 .. count of max(0, t growth - slack) bits, both ways, here and in
        // Python.
        const double first = std::ceil(slack / growth);
        const double n = static_cast<double>(count);
        if (n >= first) {
            const double terms = n - first + 1;
            const double bits = growth * (first + n) * terms / 2 - slack * terms;
            bytes += 2.0 * 2.0 * bits / 8.0;
        }
    }
    return bytes;
}

Worked work_out(const QuadraticEquation& q, std::uint64_t count,
                const std::optional<Integer>& bound, const StopFlag& flag) {
    Worked w;
    w.answer = solve_diophantine(q, true);
    const double foretold = foretold_bytes(w.answer, count);
    check_fits("the members of the families",
               foretold >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(foretold));
    Tally tally{flag};
    for (const PolynomialFamily& f : w.answer.families)
        w.family_members.push_back(listed_members(f, count, tally));
    for (const RecurrenceFamily& f : w.answer.recurrences)
        w.recurrence_members.push_back(listed_members(f, count, tally));
    if (bound) {
        w.solutions = solutions_within(w.answer, *bound);
        std::uint64_t bytes = 0;
        for (const Point& p : w.solutions)
            bytes += point_bytes(p);
        check_fits("the solutions in the box", bytes);
    }
    return w;
}

py::tuple python_point(const Point& p) {
    return py::make_tuple(python_from_integer(p.x), python_from_integer(p.y));
}

py::list python_points(const std::vector<Point>& points) {
    py::list out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        out[i] = python_point(points[i]);
    return out;
}

py::tuple python_map(const AffineMap& m) {
    return py::make_tuple(python_from_integer(m.p), python_from_integer(m.q),
                          python_from_integer(m.k), python_from_integer(m.r),
                          python_from_integer(m.s), python_from_integer(m.l));
}

py::tuple python_coefficients(const std::array<Integer, 3>& c) {
    return py::make_tuple(python_from_integer(c[0]), python_from_integer(c[1]),
                          python_from_integer(c[2]));
}

// (equation, coefficients, case, discriminant, form, every_pair, points, crossing, families,
// recurrences, within, steps): the fields of the command's --json, --steps included, in
// Python's ints, lists and tuples; form and crossing None where the JSON has none, within the
// solutions in the box, None without one (the package lists the points and the members).  A family
// is (x, y, members), a recurrence (start, forward, backward, class, sign, power, reduced,
// radicand, members), each map (p, q, k, r, s, l).
py::tuple diophantine(py::handle equation_value, py::handle count_value, py::handle within_value) {
    const QuadraticEquation q = equation_from_python(equation_value);
    const Integer count_integer = integer_from_python(count_value);
    if (sgn(count_integer) < 0)
        throw py::value_error("solutions must be at least 0: " + quoted(count_integer));
    if (!count_integer.fits_ulong_p())
        throw py::value_error("solutions is too large: " + quoted(count_integer));
    const std::uint64_t count = count_integer.get_ui();
    std::optional<Integer> bound;
    if (!within_value.is_none()) {
        bound = integer_from_python(within_value);
        if (sgn(*bound) < 0) throw py::value_error("within must be at least 0: " + quoted(*bound));
    }
    const WorkName name("diophantine(" + quoted(equation_text(q)) + ")");
    const Integer* all[6] = {&q.a, &q.b, &q.c, &q.d, &q.e, &q.f};
    bool small = count <= 64 && (!bound || below_bits(*bound, 10));
    for (const Integer* c : all)
        small = small && below_bits(*c, 16);
    const Worked w = run_work<Worked>(
        [q, count, bound](const StopFlag& flag) {
            try {
                return work_out(q, count, bound, flag);
            } catch (const OutOfReach& e) {
                throw py::value_error("out of reach: " + e.what);
            }
        },
        small);
    const DiophantineAnswer& a = w.answer;
    py::list families(a.families.size());
    for (std::size_t i = 0; i < a.families.size(); ++i)
        families[i] = py::make_tuple(python_coefficients(a.families[i].x),
                                     python_coefficients(a.families[i].y),
                                     python_points(w.family_members[i]));
    py::list recurrences(a.recurrences.size());
    for (std::size_t i = 0; i < a.recurrences.size(); ++i) {
        const RecurrenceFamily& f = a.recurrences[i];
        recurrences[i] =
            py::make_tuple(python_point(f.start), python_map(f.forward), python_map(f.backward),
                           python_from_word(f.pell_class), f.sign, f.power, python_map(f.reduced),
                           python_from_integer(f.radicand), python_points(w.recurrence_members[i]));
    }
    py::tuple steps(a.steps.size());
    for (std::size_t i = 0; i < a.steps.size(); ++i)
        steps[i] = py::str(a.steps[i]);
    py::object form = py::none(), crossing = py::none();
    if (!a.factored.empty()) form = py::str(a.factored);
    if (a.crossing) crossing = python_point(*a.crossing);
    return py::make_tuple(equation_text(a.equation),
                          py::make_tuple(python_from_integer(q.a), python_from_integer(q.b),
                                         python_from_integer(q.c), python_from_integer(q.d),
                                         python_from_integer(q.e), python_from_integer(q.f)),
                          case_name(a.conic), python_from_integer(a.discriminant), form,
                          a.every_pair, python_points(a.points), crossing, families, recurrences,
                          bound ? py::object(python_points(w.solutions)) : py::object(py::none()),
                          steps);
}

} // namespace

void add_diophantine_calls(py::module_& m) {
    m.def("diophantine", &diophantine, py::arg("equation"), py::arg("solutions"),
          py::arg("within"));
}

} // namespace contfrac
