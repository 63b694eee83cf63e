/*
 * Turns the text of --equals into the list of integers K it names. The text is cut at its commas,
 * and each piece is appended to one shared vector, as a single integer or as a range written out.
 * That vector's size carries the limit from item to item. A bad integer is caught where it is
 * parsed and reported again with the item it stands in.
 */
#include "command/equals_values.hpp"

#include <string>

#include "command/arguments.hpp"

namespace contfrac {
namespace {

[[noreturn]] void reject(std::string_view what, std::string_view text) {
    throw UsageError{"--equals " + std::string(what) + ": " + quoted_argument(text)};
}

Integer signed_end(std::string_view end, std::string_view item) {
    try {
        return parse_signed(end);
    } catch (const UsageError&) {
        reject("takes a range of integers A..B", item);
    }
}

// Appends the values of one item; whole is the argument, for the count.
void add_item(std::string_view item, std::string_view whole, std::vector<Integer>& values) {
    const std::size_t dots = item.find("..");
    if (dots == std::string_view::npos) {
        Integer k;
        try {
            k = parse_signed(item);
        } catch (const UsageError&) {
            reject("takes a non-zero integer", item);
        }
        if (k == 0) reject("takes a non-zero integer", item);
        if (values.size() == max_equals_values)
            reject("takes at most " + std::to_string(max_equals_values) + " values of K", whole);
        values.push_back(std::move(k));
        return;
    }
    const Integer first = signed_end(item.substr(0, dots), item);
    const Integer last = signed_end(item.substr(dots + 2), item);
    if (first > last) reject("range whose start is above its end", item);
    if (first == 0 && last == 0) reject("range with no K but 0", item);
    // Counted before any is added: -10^30..10^30 is refused, not listed.
    const Integer count = last - first + 1 - (first <= 0 && last >= 0 ? 1 : 0);
    // The size is at most the limit here, so the unsigned subtraction cannot wrap. For -20..20 the
    // count is 20 + 20 + 1 - 1 = 40, the last 1 being the skipped 0.
    if (count > max_equals_values - values.size())
        reject("takes at most " + std::to_string(max_equals_values) + " values of K", whole);
    for (Integer k = first; k <= last; ++k)
        if (k != 0) values.push_back(k);
}

} // namespace

std::vector<Integer> parse_equals_values(std::string_view text) {
    std::vector<Integer> values;
    if (text.find(',') == std::string_view::npos) {
        add_item(text, text, values);
        return values;
    }
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        // After the last comma the length is npos - from, which substr cuts to what remains; a
        // trailing comma therefore yields an empty item.
        const std::string_view item = text.substr(from, comma - from);
        if (item.empty()) reject("has an empty item", text);
        add_item(item, text, values);
        if (comma == std::string_view::npos) return values;
        from = comma + 1;
    }
}

} // namespace contfrac
