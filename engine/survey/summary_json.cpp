// The summary of a survey as one JSON object, and back by a small recursive-descent parser that
// takes nothing but a whole, consistent summary.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "summary.hpp"
#include "survey.hpp"

namespace contfrac {
namespace {

// Integers up to 2^53 are bare numbers, which every parser reads exactly; beyond that decimal
// strings, as the command writes them everywhere.
constexpr std::uint64_t json_exact_limit = std::uint64_t{1} << 53U;

void put_integer(std::string& out, std::uint64_t v) {
    if (v > json_exact_limit) {
        out += '"';
        out += std::to_string(v);
        out += '"';
        return;
    }
    out += std::to_string(v);
}

// The summary is an object of arrays of arrays: anything deeper is not one.
constexpr int max_depth = 8;

// One parsed value, where kind tells which of the other fields is in use. Members stay in the
// order read and repeated keys are kept, which lets parse_survey_json refuse a key given twice. A
// boolean does not record which of the two words it was.
struct Json {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    std::string text; // a number's digits as written, a string's value
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
};

// Here at is the index of the next unread byte. It moves forward only, except for a step back that
// makes a message point at the offending character. Errors leave by an exception, so no method
// hands back a partial result.
struct Parser {
    std::string_view in;
    std::size_t at = 0;

    [[noreturn]] void fail(const std::string& what) const {
        if (at >= in.size())
            throw SurveyError{"not a whole survey summary: the text ends early, " + what};
        throw SurveyError{"not a survey summary: " + what + " at byte " + std::to_string(at)};
    }

    void blanks() {
        while (at < in.size() &&
               (in[at] == ' ' || in[at] == '\t' || in[at] == '\n' || in[at] == '\r'))
            ++at;
    }

    bool take(char c) {
        blanks();
        if (at < in.size() && in[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }

    void word(std::string_view w) {
        if (in.substr(at, w.size()) != w) fail("not a JSON value");
        at += w.size();
    }

    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i, ++at) {
            if (at >= in.size()) fail("a \\u escape cut short");
            const char c = in[at];
            v <<= 4U;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("a bad \\u escape");
        }
        return v;
    }

    // Cuts c into groups of six bits from the low end, each marked 0x80, under a lead byte that
    // tells the length: 0xE9 becomes C3 A9. string() has joined or refused surrogates before it
    // calls this, so c is at most 0x10FFFF.
    static void put_utf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6U));
            out += static_cast<char>(0x80 | (c & 0x3FU));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12U));
            out += static_cast<char>(0x80 | ((c >> 6U) & 0x3FU));
            out += static_cast<char>(0x80 | (c & 0x3FU));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18U));
            out += static_cast<char>(0x80 | ((c >> 12U) & 0x3FU));
            out += static_cast<char>(0x80 | ((c >> 6U) & 0x3FU));
            out += static_cast<char>(0x80 | (c & 0x3FU));
        }
    }

    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (at >= in.size()) fail("inside a string");
            const char c = in[at++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes from 0x80 up, the parts of UTF-8
            // sequences, would be negative and pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                --at;
                fail("a control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= in.size()) fail("inside a string");
            const char e = in[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xDC00 && cp < 0xE000) fail("a lone low surrogate");
                if (cp >= 0xD800 && cp < 0xDC00) {
                    if (in.substr(at, 2) != "\\u") fail("a lone high surrogate");
                    at += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low >= 0xE000) fail("a lone high surrogate");
                    // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10U) + (low - 0xDC00);
                }
                put_utf8(out, cp);
                break;
            }
            default:
                --at;
                fail("a bad escape");
            }
        }
    }

    void digits() {
        const std::size_t from = at;
        while (at < in.size() && in[at] >= '0' && in[at] <= '9')
            ++at;
        if (at == from) fail("a number without digits");
    }

    // Checks the grammar but converts nothing, so no digit of a 64-bit count is lost to a double.
    // Signs, fractions and exponents pass here and are refused by decimal() where a count is
    // wanted.
    std::string number() {
        const std::size_t from = at;
        if (at < in.size() && in[at] == '-') ++at;
        // A leading 0 stands alone: of "012" only the 0 is taken, and the caller then meets a 1
        // where a comma or bracket belongs.
        if (at < in.size() && in[at] == '0')
            ++at;
        else
            digits();
        if (at < in.size() && in[at] == '.') {
            ++at;
            digits();
        }
        if (at < in.size() && (in[at] == 'e' || in[at] == 'E')) {
            ++at;
            if (at < in.size() && (in[at] == '+' || in[at] == '-')) ++at;
            digits();
        }
        return std::string(in.substr(from, at - from));
    }

    // The first character decides the kind. Arrays and objects step over their bracket here and
    // call this again one level deeper, while string() and number() are entered with at still on
    // the first character, which they read themselves.
    Json value(int depth) {
        // The top object has depth 0 and the n of a record depth 3. The limit also bounds the
        // recursion, so a long run of '[' ends in an error and not in an exhausted stack.
        if (depth > max_depth) fail("values nested too deeply");
        blanks();
        if (at >= in.size()) fail("where a value belongs");
        Json v;
        const char c = in[at];
        if (c == '{') {
            v.kind = Json::Kind::object;
            ++at;
            if (take('}')) return v;
            do {
                blanks();
                std::string key = string();
                expect(':');
                v.members.emplace_back(std::move(key), value(depth + 1));
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            v.kind = Json::Kind::array;
            ++at;
            if (take(']')) return v;
            do
                v.items.push_back(value(depth + 1));
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::Kind::string;
            v.text = string();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = Json::Kind::number;
            v.text = number();
        } else if (c == 't') {
            word("true");
            v.kind = Json::Kind::boolean;
        } else if (c == 'f') {
            word("false");
            v.kind = Json::Kind::boolean;
        } else if (c == 'n') {
            word("null");
        } else {
            fail("not a JSON value");
        }
        return v;
    }
};

// For text that is sound JSON but no summary, where no byte offset is at hand. Being noreturn, it
// lets whole() end without a value.
[[noreturn]] void refuse(const std::string& what) {
    throw SurveyError{"not a survey summary: " + what};
}

// A whole number written in decimal without sign or leading zero, within 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
    // UINT64_MAX has 20 digits, so longer text cannot fit; the loop settles those of 20. Empty
    // text would otherwise pass as 0.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests 10 v + d <= UINT64_MAX without computing it. With v = 1844674407370955161, d = 5
        // passes and gives UINT64_MAX itself, while d = 6 lowers the quotient to
        // 1844674407370955160 and is refused.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = 10 * v + d;
    }
    return v;
}

// A count or an n: a bare number, or a decimal string as written beyond 2^53.
std::uint64_t whole(const Json& v, const std::string& what) {
    if (v.kind == Json::Kind::number || v.kind == Json::Kind::string)
        if (const std::optional<std::uint64_t> n = decimal(v.text)) return *n;
    refuse(what + " is not a whole number within 64 bits");
}

const std::vector<Json>& array(const Json& v, const std::string& what) {
    if (v.kind != Json::Kind::array) refuse(what + " is not an array");
    return v.items;
}

// [a, b]
std::pair<const Json*, const Json*> pair_of(const Json& v, const std::string& what) {
    const std::vector<Json>& items = array(v, what);
    if (items.size() != 2) refuse(what + " is not a pair");
    return {&items[0], &items[1]};
}

// In the order survey_json writes them. The parser takes them in any order but wants each exactly
// once. A new field needs an entry here, its output in survey_json and a branch of its own in
// parse_survey_json, whose last branch takes whatever key is left.
constexpr std::array<std::string_view, 9> keys = {
    "ranges",       "radicands", "period_sum",     "odd_periods",      "eligible",
    "eligible_odd", "histogram", "period_records", "regulator_records"};

bool covers(const std::vector<SurveyRange>& ranges, std::uint64_t n) {
    // Needs the ranges increasing and apart. upper_bound finds the first range that starts beyond
    // n, so only the one before it can hold n: with 2..5 and 10..20, n = 7 leads to 2..5 and fails
    // on its end.
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), n,
                         [](std::uint64_t v, const SurveyRange& r) { return v < r.first; });
    return after != ranges.begin() && n <= std::prev(after)->last;
}

bool is_square(std::uint64_t n) {
    const std::uint64_t r = integer_sqrt(n);
    return r * r == n;
}

// The first non-square of the ranges, if any.
std::optional<std::uint64_t> first_radicand(const std::vector<SurveyRange>& ranges) {
    for (const SurveyRange& r : ranges)
        for (std::uint64_t n = r.first; n <= r.last && n < r.first + 3; ++n)
            if (!is_square(n)) return n;
    return std::nullopt; // a range of 3 or more holds a non-square: only short ones get here
}

// What any summary of these ranges must satisfy, else the one thing wrong.
void check_consistent(const Survey& s) {
    // The order of the checks matters. The ranges are proved sorted and within bounds first, since
    // covers() and first_radicand() rely on it, and the histogram is tied to the radicands before
    // the records are held against it.
    if (s.ranges.empty()) refuse("no ranges");
    std::uint64_t radicands = 0;
    for (std::size_t i = 0; i < s.ranges.size(); ++i) {
        const SurveyRange& r = s.ranges[i];
        if (r.first < 2 || r.first > r.last || r.last >= survey_limit)
            refuse("range " + range_text(r) + " is not within 2..2^62 - 1");
        // Touching ranges must have been joined: 2..5 then 6..9 is refused since 5 + 1 >= 6, while
        // 2..5 then 7..9 stands. Overlap and wrong order fail the same test.
        if (i > 0 && s.ranges[i - 1].last + 1 >= r.first)
            refuse("ranges " + range_text(s.ranges[i - 1]) + " and " + range_text(r) +
                   " are not increasing, apart and merged");
        radicands += non_squares(r);
    }
    if (s.radicands != radicands)
        refuse("radicands " + std::to_string(s.radicands) + ", where the ranges hold " +
               std::to_string(radicands) + " non-squares");
    // In 64 bits a product such as 2^32 * 2^32 would wrap to 0, and a false sum could match. Once
    // total equals radicands, which is below 2^62, the sum of T * count is below 2^126 and fits.
    __extension__ using Wide = unsigned __int128;
    Wide total = 0, period_sum = 0, odd = 0;
    for (const auto& [t, count] : s.histogram) {
        if (t == 0 || count == 0) refuse("histogram entry " + std::to_string(t) + " is empty");
        total += count;
        period_sum += Wide{t} * count;
        if (t % 2 == 1) odd += count;
    }
    if (total != s.radicands) refuse("the histogram does not count the radicands");
    if (period_sum != s.period_sum) refuse("period_sum is not the sum of the histogram's T");
    if (odd != s.odd_periods) refuse("odd_periods is not the histogram's count of odd T");
    if (s.eligible > s.radicands || s.eligible_odd > s.eligible || s.eligible_odd > s.odd_periods)
        refuse("the eligible counts exceed those they are part of");
    const std::optional<std::uint64_t> first = first_radicand(s.ranges);
    const auto check_n = [&](std::uint64_t n, std::uint64_t before, const char* what) {
        // A before of 0 stands for no record yet, which is free to use because no radicand is 0.
        if (n <= before && before != 0) refuse(std::string(what) + " are not in increasing n");
        if (!covers(s.ranges, n) || is_square(n))
            refuse(std::string(what) + " hold " + std::to_string(n) +
                   ", not a radicand of the ranges");
    };
    std::uint64_t n_before = 0, t_before = 0;
    for (const PeriodRecord& r : s.period_records) {
        check_n(r.n, n_before, "period_records");
        if (r.period <= t_before || s.histogram.find(r.period) == s.histogram.end())
            refuse("period_records are not increasing periods of the histogram");
        n_before = r.n;
        t_before = r.period;
    }
    n_before = 0;
    const std::string* r_before = nullptr;
    for (const RegulatorRecord& r : s.regulator_records) {
        check_n(r.n, n_before, "regulator_records");
        if (!is_regulator_text(r.regulator))
            refuse("regulator " + r.regulator + " is not written to 15 significant digits");
        // Equal texts pass, since two different regulators may round to the same 15 digits.
        if (r_before != nullptr && compare_regulator_texts(*r_before, r.regulator) > 0)
            refuse("regulator_records are not increasing");
        n_before = r.n;
        r_before = &r.regulator;
    }
    // The first radicand is a record of both; the longest period has one.
    const bool any = s.radicands > 0;
    // The order of the tests guards the access. When there are radicands, the first two refuse
    // empty record lists before front() and back() are reached; *first exists because the ranges
    // hold a non-square, and the histogram is not empty because it counts the radicands.
    if (any != !s.period_records.empty() || any != !s.regulator_records.empty() ||
        (any && (s.period_records.front().n != *first || s.regulator_records.front().n != *first ||
                 s.period_records.back().period != s.histogram.rbegin()->first)))
        refuse("the records do not start at the first radicand and end at the longest period");
}

} // namespace

// Appends the text without blanks, so the range 2..100 begins {"ranges":[[2,100]],"radicands":90.
// It does not call check_consistent: an inconsistent s is written as it stands and refused only on
// reading.
std::string survey_json(const Survey& s) {
    std::string out = "{\"ranges\":[";
    for (std::size_t i = 0; i < s.ranges.size(); ++i) {
        out += i == 0 ? "[" : ",[";
        put_integer(out, s.ranges[i].first);
        out += ',';
        put_integer(out, s.ranges[i].last);
        out += ']';
    }
    const std::pair<const char*, std::uint64_t> counts[] = {{"radicands", s.radicands},
                                                            {"period_sum", s.period_sum},
                                                            {"odd_periods", s.odd_periods},
                                                            {"eligible", s.eligible},
                                                            {"eligible_odd", s.eligible_odd}};
    out += ']';
    for (const auto& [key, value] : counts) {
        out += ",\"";
        out += key;
        out += "\":";
        put_integer(out, value);
    }
    out += ",\"histogram\":{";
    bool first = true;
    for (const auto& [t, count] : s.histogram) {
        out += first ? "\"" : ",\"";
        first = false;
        // A JSON key must be a string, so T is quoted at any size and bypasses put_integer.
        out += std::to_string(t);
        out += "\":";
        put_integer(out, count);
    }
    out += "},\"period_records\":[";
    first = true;
    for (const PeriodRecord& r : s.period_records) {
        out += first ? "[" : ",[";
        first = false;
        put_integer(out, r.n);
        out += ',';
        put_integer(out, r.period);
        out += ']';
    }
    out += "],\"regulator_records\":[";
    first = true;
    for (const RegulatorRecord& r : s.regulator_records) {
        out += first ? "[" : ",[";
        first = false;
        put_integer(out, r.n);
        out += ",\"";
        out += r.regulator; // digits and a point: nothing to escape
        out += "\"]";
    }
    out += "]}";
    return out;
}

// Parser first builds a tree of the whole text, the loop then fills a Survey from it key by key,
// and last the fields are checked against each other. A refusal throws SurveyError, so the caller
// gets a consistent Survey or none.
Survey parse_survey_json(std::string_view text) {
    Parser parser{text};
    const Json top = parser.value(0);
    parser.blanks();
    if (parser.at != text.size()) parser.fail("text after the summary");
    if (top.kind != Json::Kind::object) refuse("not a JSON object");
    std::set<std::string_view> seen;
    Survey s;
    for (const auto& [key, v] : top.members) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            refuse("unknown key '" + key.substr(0, 40) + "'");
        if (!seen.insert(key).second) refuse("key '" + key + "' twice");
        if (key == "ranges") {
            for (const Json& r : array(v, "ranges")) {
                const auto [a, b] = pair_of(r, "a range");
                s.ranges.push_back({whole(*a, "a range's start"), whole(*b, "a range's end")});
            }
        } else if (key == "radicands") {
            s.radicands = whole(v, key);
        } else if (key == "period_sum") {
            s.period_sum = whole(v, key);
        } else if (key == "odd_periods") {
            s.odd_periods = whole(v, key);
        } else if (key == "eligible") {
            s.eligible = whole(v, key);
        } else if (key == "eligible_odd") {
            s.eligible_odd = whole(v, key);
        } else if (key == "histogram") {
            if (v.kind != Json::Kind::object) refuse("histogram is not an object");
            for (const auto& [t, count] : v.members) {
                const std::optional<std::uint64_t> period = decimal(t);
                if (!period) refuse("histogram key '" + t.substr(0, 40) + "' is not a period");
                // Two spellings cannot meet on one T, as decimal() refuses leading zeros; a failed
                // emplace therefore means the same key was written twice.
                if (!s.histogram.emplace(*period, whole(count, "a histogram count")).second)
                    refuse("histogram key '" + t + "' twice");
            }
        } else if (key == "period_records") {
            for (const Json& r : array(v, key)) {
                const auto [n, t] = pair_of(r, "a period record");
                s.period_records.push_back({whole(*n, "a record's n"), whole(*t, "a period")});
            }
        } else {
            // Only regulator_records reaches this branch, the test against keys having refused
            // unknown names. The regulator stays text, so writing the summary again gives the same
            // characters.
            for (const Json& r : array(v, key)) {
                const auto [n, reg] = pair_of(r, "a regulator record");
                if (reg->kind != Json::Kind::string) refuse("a regulator is not a string");
                s.regulator_records.push_back({whole(*n, "a record's n"), reg->text});
            }
        }
    }
    for (const std::string_view key : keys)
        if (seen.count(key) == 0) refuse("no key '" + std::string(key) + "'");
    // Runs after the loop because keys may come in any order: the records can stand before the
    // ranges they are held against.
    check_consistent(s);
    return s;
}

} // namespace contfrac
