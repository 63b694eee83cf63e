// One radicand on several threads, on oneTBB.  The period loop, on the calling thread, cuts
// the terms into blocks; tasks multiply each block into a matrix with the leaves above, and
// the block products into a tree where node (level, i) is the product of blocks i 2^level up
// to (i + 1) 2^level - 1: two siblings are merged, the even one on the left, as soon as both
// are done, by a task that the second of them spawns.  Every merge thus has operands of about
// equal size, as in the binary counter, and the large ones share their seven products among
// the threads.

#include "engine/pell/block_tree.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/concurrent_queue.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "engine/integers/cores.hpp"
#include "engine/integers/ntt_product.hpp"
#include "engine/integers/products.hpp"
#include "engine/pell/from_half_period.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {
namespace {

// The products of a set side by side; a thread that waits for them runs only products of
// this set meanwhile, never a whole block.
void multiply_all(std::span<const Product> products) {
    tbb::this_task_arena::isolate([products] {
        tbb::parallel_for(
            std::size_t{0}, products.size(), std::size_t{1},
            [products](std::size_t i) { mul_or_square(products[i]); }, tbb::simple_partitioner{});
    });
}

// x = left right, the large products side by side.
void multiply_on_threads(TermMatrix& x, const TermMatrix& left, const TermMatrix& right) {
    if (std::max(mpz_size(left.p.get_mpz_t()), mpz_size(right.p.get_mpz_t())) < threaded_limbs) {
        multiply(x, left, right, 1);
        return;
    }
    // In transform space, 12 transforms side by side where Winograd's seven products take 21.
    if (ntt_takes_matrix(std::min(mpz_size(left.p.get_mpz_t()), mpz_size(right.p.get_mpz_t())))) {
        ntt_matrix_mul({&x.p, &x.p_before, &x.q, &x.q_before},
                       {&left.p, &left.p_before, &left.q, &left.q_before},
                       {&right.p, &right.p_before, &right.q, &right.q_before}, true);
        return;
    }
    multiply_winograd(x, left, right, multiply_all);
}

// The terms of one block: the words, and the rare terms past 64 bits each with the number
// of words before it.
struct Block {
    std::uint64_t index = 0;
    std::vector<std::uint64_t> words;
    std::vector<std::pair<std::size_t, Integer>> big;
};

struct Tree {
    std::size_t block_terms = 0;
    std::size_t most_waiting = 0;         // blocks queued before this thread multiplies one itself
    tbb::concurrent_queue<Block> waiting; // each with one task queued to take one
    std::atomic<std::size_t> waiting_count{0};
    std::mutex mutex;                                               // for what follows
    std::map<std::pair<unsigned, std::uint64_t>, TermMatrix> nodes; // done, not yet merged
    bool ended = false;                                             // when every block is queued
    std::uint64_t blocks = 0;                                       // their number, once ended
    tbb::task_group tasks; // last, so that it waits for its tasks before the rest goes
};

TermMatrix block_product(const Block& block) {
    TermProduct product;
    auto big = block.big.begin();
    for (std::size_t i = 0;; ++i) {
        for (; big != block.big.end() && big->first == i; ++big)
            push_term(product, big->second);
        if (i == block.words.size()) break;
        push_term(product, block.words[i]);
    }
    return take_product(product);
}

void add_node(Tree& tree, unsigned level, std::uint64_t index, TermMatrix m) {
    TermMatrix other;
    {
        const std::lock_guard lock(tree.mutex);
        const auto sibling = tree.nodes.find({level, index ^ 1});
        // The merge that would take every block in is left to the end, which may need only
        // its right column.
        const bool last = tree.ended && index >> 1 == 0 && tree.blocks <= std::uint64_t{2} << level;
        if (sibling == tree.nodes.end() || last) {
            tree.nodes.emplace(std::pair{level, index}, std::move(m));
            return;
        }
        other = std::move(sibling->second);
        tree.nodes.erase(sibling);
    }
    if (index % 2 == 0) std::swap(m, other);
    tree.tasks.run([&tree, level, index, left = std::move(other), right = std::move(m)] {
        TermMatrix merged;
        multiply_on_threads(merged, left, right);
        add_node(tree, level + 1, index >> 1, std::move(merged));
    });
}

// Multiplies one waiting block, if any is left.
void take_block(Tree& tree) {
    Block block;
    if (!tree.waiting.try_pop(block)) return;
    --tree.waiting_count;
    add_node(tree, 0, block.index, block_product(block));
}

// Queues the block with a task to take it; while too many wait, this thread takes one too.
void queue_block(tbb::task_arena& arena, Tree& tree, Block& block) {
    const std::uint64_t next = block.index + 1;
    tree.waiting.push(std::move(block));
    ++tree.waiting_count;
    arena.execute([&tree] {
        tree.tasks.run([&tree] { take_block(tree); });
        if (tree.waiting_count.load() >= tree.most_waiting) take_block(tree);
    });
    block = Block{};
    block.index = next;
    block.words.reserve(tree.block_terms);
}

// A matrix of terms in floating point: its entries times 2^exponent, p in [1/2, 1).
struct ScaledMatrix {
    double p = 1, p_before = 0, q = 0, q_before = 1;
    long exponent = 0;
};

ScaledMatrix scaled(const TermMatrix& m) {
    ScaledMatrix s;
    s.p = mpz_get_d_2exp(&s.exponent, m.p.get_mpz_t());
    // Every entry is at most p, so none overflows.
    const auto entry = [&s](const Integer& v) {
        long e = 0;
        const double d = mpz_get_d_2exp(&e, v.get_mpz_t());
        return std::ldexp(d, static_cast<int>(e - s.exponent));
    };
    s.p_before = entry(m.p_before);
    s.q = entry(m.q);
    s.q_before = entry(m.q_before);
    return s;
}

ScaledMatrix times(const ScaledMatrix& a, const ScaledMatrix& b) {
    ScaledMatrix c{a.p * b.p + a.p_before * b.q, a.p * b.p_before + a.p_before * b.q_before,
                   a.q * b.p + a.q_before * b.q, a.q * b.p_before + a.q_before * b.q_before,
                   a.exponent + b.exponent};
    int e = 0;
    c.p = std::frexp(c.p, &e);
    c.p_before = std::ldexp(c.p_before, -e);
    c.q = std::ldexp(c.q, -e);
    c.q_before = std::ldexp(c.q_before, -e);
    c.exponent += e;
    return c;
}

// log2 of an integer that may not fit a double.
double log2_of(const Integer& v) {
    long e = 0;
    const double d = mpz_get_d_2exp(&e, v.get_mpz_t());
    return std::log2(d) + static_cast<double>(e);
}

// The decimal digits of x from the nodes in floating point, each product a relative error of
// a few 2^-53: with the formulas of pell_from_half_period, x ~ 2 p_{m-1}^2 / Q_m for even T
// and x ~ 2 u^2 for odd T.
std::size_t digits_of_x(const std::vector<std::pair<std::uint64_t, TermMatrix*>>& order,
                        const HalfPeriod& half) {
    ScaledMatrix m;
    for (const auto& node : order)
        m = times(m, scaled(*node.second));
    const double a0 = half.root.get_d();
    const double p_before = a0 * m.p_before + m.q_before;
    const double q_before = m.p_before;
    const auto e = static_cast<double>(m.exponent);
    double log2_x = 0;
    if (half.period % 2 == 0) {
        log2_x = 2 * (std::log2(p_before) + e) + 1 - log2_of(half.q_middle);
    } else {
        const double p = a0 * m.p + m.q;
        const double q = m.p;
        log2_x = 2 * (std::log2(p * q + p_before * q_before) + 2 * e) + 1;
    }
    return static_cast<std::size_t>(std::floor(log2_x * std::log10(2.0))) + 1;
}

// The nodes in the order of their blocks.
std::vector<std::pair<std::uint64_t, TermMatrix*>> nodes_in_order(Tree& tree) {
    std::vector<std::pair<std::uint64_t, TermMatrix*>> order;
    for (auto& [key, m] : tree.nodes)
        order.emplace_back(key.second << key.first, &m);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return order;
}

// The product of the nodes in the order of their blocks, from the right as take_product
// does; with right_column_only the last and largest merge computes its right column alone.
TermMatrix take_tree_product(Tree& tree, bool right_column_only) {
    const auto order = nodes_in_order(tree);
    TermMatrix result = std::move(*order.back().second), merged;
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        const TermMatrix& left = *order[i].second;
        if (i == 0 && right_column_only) {
            Integer t1, t2, t3, t4;
            const std::array<Product, 4> products{{{&t1, &left.p, &result.p_before},
                                                   {&t2, &left.p_before, &result.q_before},
                                                   {&t3, &left.q, &result.p_before},
                                                   {&t4, &left.q_before, &result.q_before}}};
            multiply_all(products);
            merged.p_before = t1 + t2;
            merged.q_before = t3 + t4;
            merged.p = 0;
            merged.q = 0;
        } else {
            multiply_on_threads(merged, left, result);
        }
        std::swap(merged, result);
    }
    return result;
}

} // namespace

PellAnswer solve_pell_on_threads(const Integer& n, const Work& work) {
    // work.threads at most, one of them this thread, which joins when it waits.
    tbb::task_arena arena(arena_threads(work.threads), 1);
    Tree tree;
    tree.block_terms = std::max<std::size_t>(work.block_terms, 1);
    tree.most_waiting = 2 * std::size_t{work.threads};
    Block block;
    block.words.reserve(tree.block_terms);
    // A full block is queued when the next term comes, so that the last is known as last.
    const auto on_term = [&arena, &tree, &block](const auto& a) {
        if (block.words.size() + block.big.size() == tree.block_terms)
            queue_block(arena, tree, block);
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::uint64_t>)
            block.words.push_back(a);
        else
            block.big.emplace_back(block.words.size(), a);
    };
    const HalfPeriod half = for_each_half_period_term(n, on_term, work.progress);
    const bool even = half.period % 2 == 0;
    if (block.index == 0) // a single block: this thread alone
        return pell_from_half_period(half, block_product(block));
    {
        const std::lock_guard lock(tree.mutex);
        tree.ended = true;
        tree.blocks = block.index + 1;
    }
    queue_block(arena, tree, block);
    PellAnswer answer;
    arena.execute([&] {
        tree.tasks.wait();
        if (work.on_digits) work.on_digits(digits_of_x(nodes_in_order(tree), half));
        answer = pell_from_half_period_with(half, take_tree_product(tree, even), multiply_all);
    });
    return answer;
}

} // namespace contfrac
