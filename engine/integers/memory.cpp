#include "engine/integers/memory.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <string>

#include <gmp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <flint/flint.h>

namespace contfrac {
namespace {

// GMP's and FLINT's functions are not safe to leave by an exception: mpz_mul, for one, frees
// its destination's block and marks the new size before it allocates, so unwinding from the
// allocation leaves a freed pointer behind for the destructor.  Their allocation therefore
// never returns on failure: the process ends, with one line and status 1.
void (*before_exit)() = nullptr;

// malloc(0) may return a null pointer that is no failure: ask for one byte instead.
void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) exit_out_of_memory();
    return block;
}

void* allocate_zeroed(std::size_t count, std::size_t size) {
    void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (block == nullptr) exit_out_of_memory();
    return block;
}

void* reallocate(void* block, std::size_t size) {
    void* moved = std::realloc(block, size == 0 ? 1 : size);
    if (moved == nullptr) exit_out_of_memory();
    return moved;
}

// The reserve of install_reserve_allocators, given back by the first allocation that fails.
std::atomic<void*> reserve{nullptr};
std::size_t reserve_size = 0;
std::atomic<bool> reserve_spent{false};
void (*on_reserve_failure)() = nullptr;

// malloc, calloc or realloc once more with the reserve given back, or the end of the process.
template <class Allocation>
void* with_reserve(Allocation allocation) {
    if (void* spare = reserve.exchange(nullptr)) {
        std::free(spare);
        reserve_spent = true;
        if (void* block = allocation()) return block;
    }
    if (on_reserve_failure != nullptr) on_reserve_failure();
    exit_out_of_memory();
}

void* reserve_allocate(std::size_t size) {
    const auto allocation = [size] { return std::malloc(size == 0 ? 1 : size); };
    void* block = allocation();
    return block != nullptr ? block : with_reserve(allocation);
}

void* reserve_allocate_zeroed(std::size_t count, std::size_t size) {
    const auto allocation = [count, size] {
        return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    };
    void* block = allocation();
    return block != nullptr ? block : with_reserve(allocation);
}

// A realloc that fails leaves the block as it was, for the retry.
void* reserve_reallocate(void* block, std::size_t size) {
    const auto allocation = [block, size] { return std::realloc(block, size == 0 ? 1 : size); };
    void* moved = allocation();
    return moved != nullptr ? moved : with_reserve(allocation);
}

void* gmp_reserve_reallocate(void* block, std::size_t /*old_size*/, std::size_t size) {
    return reserve_reallocate(block, size);
}

void* gmp_reallocate(void* block, std::size_t /*old_size*/, std::size_t size) {
    return reallocate(block, size);
}

void gmp_free(void* block, std::size_t /*size*/) {
    std::free(block);
}

// The limit of a cgroup (v2) file memory.max: a number of bytes, or "max".
std::uint64_t cgroup_limit(const std::string& directory) {
    std::ifstream in("/sys/fs/cgroup" + directory + "/memory.max");
    std::string value;
    if (!(in >> value) || value.empty() || value.find_first_not_of("0123456789") != value.npos)
        return std::numeric_limits<std::uint64_t>::max();
    return std::stoull(value);
}

// The least memory.max from this process's cgroup up to the root.
std::uint64_t cgroup_memory() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) != 0) continue; // the unified hierarchy
        std::string path = line.substr(3);
        for (;;) {
            least = std::min(least, cgroup_limit(path));
            const std::size_t slash = path.find_last_of('/');
            if (slash == std::string::npos || path == "/") break;
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
    }
    return least;
}

} // namespace

void exit_out_of_memory() {
    // Threads may run out together: the first says so and ends the process, the others wait
    // for that end.
    static std::atomic_flag said;
    if (said.test_and_set())
        for (;;)
            ::pause();
    if (before_exit != nullptr) before_exit();
    static constexpr char message[] = "contfrac: out of memory\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

void install_allocators(void (*on_exit)()) {
    before_exit = on_exit;
    mp_set_memory_functions(allocate, gmp_reallocate, gmp_free);
    __flint_set_memory_functions(allocate, allocate_zeroed, reallocate, std::free);
}

void install_reserve_allocators(std::size_t reserve_bytes, void (*on_failure)()) {
    reserve_size = reserve_bytes;
    on_reserve_failure = on_failure;
    restore_reserve();
    mp_set_memory_functions(reserve_allocate, gmp_reserve_reallocate, gmp_free);
    __flint_set_memory_functions(reserve_allocate, reserve_allocate_zeroed, reserve_reallocate,
                                 std::free);
}

bool memory_ran_out() {
    return reserve_spent.load(std::memory_order_relaxed);
}

bool restore_reserve() {
    if (reserve.load() != nullptr || reserve_size == 0) return true;
    void* spare = std::malloc(reserve_size);
    if (spare == nullptr) return false;
    // Left untouched: the address space is what a limit on it counts, and an untouched block
    // costs no page.
    void* expected = nullptr;
    if (!reserve.compare_exchange_strong(expected, spare)) std::free(spare);
    reserve_spent = false;
    return true;
}

std::uint64_t usable_memory() {
    std::uint64_t least = cgroup_memory();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        least = std::min<std::uint64_t>(least, limit.rlim_cur);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        least =
            std::min(least, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page));
    return least;
}

namespace {

// MemAvailable of /proc/meminfo in bytes, or none.
std::uint64_t available_memory() {
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    std::uint64_t kilobytes = 0;
    while (in >> key >> kilobytes >> unit)
        if (key == "MemAvailable:" && unit == "kB") return kilobytes * 1024;
    return std::numeric_limits<std::uint64_t>::max();
}

} // namespace

std::vector<MemoryBound> memory_bounds() {
    std::vector<MemoryBound> bounds;
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    const auto take = [&bounds](std::uint64_t bytes, const char* source, bool address_space) {
        if (bytes != none) bounds.push_back(MemoryBound{bytes, source, address_space});
    };
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        take(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page),
             "physical memory", false);
    take(available_memory(), "available memory", false);
    take(cgroup_memory(), "the cgroup's memory.max", false);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        take(limit.rlim_cur, "RLIMIT_AS", true);
    std::stable_sort(bounds.begin(), bounds.end(),
                     [](const MemoryBound& a, const MemoryBound& b) { return a.bytes < b.bytes; });
    return bounds;
}

std::optional<std::uint64_t> address_space_left() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    std::ifstream in("/proc/self/status");
    std::uint64_t kilobytes = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0) {
            kilobytes = std::strtoull(line.c_str() + 7, nullptr, 10);
            break;
        }
    const std::uint64_t used = kilobytes * 1024;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

namespace {

// The bytes of x and y from a lower bound of log2 x: log2 y >= log2 x - log2 sqrt(2n), and
// log2 sqrt(n) < bits(n) / 2.  Whole bytes below each bound keep the sum a lower bound.
std::uint64_t pair_bytes(const Integer& n, double x_bits) {
    const double half_bits = static_cast<double>(mpz_sizeinbase(n.get_mpz_t(), 2)) / 2;
    const double y_bits = x_bits - 0.5 - half_bits;
    if (y_bits <= 0) return 0;
    const double bytes = std::floor(x_bits / 8) + std::floor(y_bits / 8);
    constexpr double most = 1e19; // below 2^64
    return bytes >= most ? static_cast<std::uint64_t>(most) : static_cast<std::uint64_t>(bytes);
}

} // namespace

std::uint64_t pell_bytes_at_least(const Integer& n, std::uint64_t terms) {
    if (terms < 2) return 0;
    // log2(phi) = 0.69424..., taken low; log2 Q_m < 1 + bits(n) / 2.
    const double half_bits = static_cast<double>(mpz_sizeinbase(n.get_mpz_t(), 2)) / 2;
    return pair_bytes(n, 2 * 0.6942 * static_cast<double>(terms - 1) - 1 - half_bits);
}

std::uint64_t pell_power_bytes_at_least(const Integer& n, const Integer& x1, std::uint64_t j) {
    if (x1 < 2) return 0;
    // log2 e = log2(x_1 + sqrt(x_1^2 - 1)) = log2 x_1 + log2(1 + sqrt(1 - 1/x_1^2)), in
    // doubles taken a millionth low: bits(x_1) - 1 alone is 2.5 times too small for x_1 = 3.
    long exponent = 0;
    const double mantissa = mpz_get_d_2exp(&exponent, x1.get_mpz_t());
    const double inverse =
        1 / (mantissa * std::exp2(static_cast<double>(std::min(exponent, 600L))));
    const double unit_bits = (static_cast<double>(exponent) + std::log2(mantissa) +
                              std::log2(1 + std::sqrt(1 - inverse * inverse))) *
                             (1 - 1e-6);
    return pair_bytes(n, static_cast<double>(j) * unit_bits - 1);
}

} // namespace contfrac
