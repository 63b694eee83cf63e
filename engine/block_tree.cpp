// One radicand on several threads.  The period loop, on the calling thread, cuts the terms
// into blocks; workers multiply each block into a matrix with the leaves above, and the block
// products into a tree where node (level, i) is the product of blocks i 2^level up to
// (i + 1) 2^level - 1: two siblings are merged, the even one on the left, as soon as both are
// done.  Every merge thus has operands of about equal size, as in the binary counter, and
// the large ones share their seven products among the threads.

#include "engine/block_tree.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace contfrac {
namespace {

// A queue of tasks in three ranks, run by the workers and by any thread that waits on it.
struct Pool {
    std::mutex mutex;
    std::condition_variable changed;            // a task queued or finished
    std::deque<std::function<void()>> products; // parts of one multiplication, first
    std::deque<std::function<void()>> merges;   // then merges, which free memory
    std::deque<std::function<void()>> leaves;   // then blocks of terms
    unsigned running = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};

bool has_task(const Pool& pool) {
    return !pool.products.empty() || !pool.merges.empty() || !pool.leaves.empty();
}

// Runs the most urgent task of the queue, or a product when products_only; the lock is
// held before and after.
void run_task(Pool& pool, std::unique_lock<std::mutex>& lock, bool products_only = false) {
    std::deque<std::function<void()>>& queue = !pool.products.empty() || products_only
                                                   ? pool.products
                                               : !pool.merges.empty() ? pool.merges
                                                                      : pool.leaves;
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    ++pool.running;
    lock.unlock();
    task();
    lock.lock();
    --pool.running;
    pool.changed.notify_all();
}

void serve(Pool& pool) {
    std::unique_lock lock(pool.mutex);
    for (;;) {
        pool.changed.wait(lock, [&pool] { return pool.stopping || has_task(pool); });
        if (pool.stopping) return;
        run_task(pool, lock);
    }
}

void start_workers(Pool& pool, unsigned count) {
    pool.workers.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        pool.workers.emplace_back([&pool] { serve(pool); });
}

// Ends the workers when the work ends, also by an exception.
struct Workers {
    Pool& pool;
    explicit Workers(Pool& p) : pool(p) {}
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        {
            const std::lock_guard lock(pool.mutex);
            pool.stopping = true;
        }
        pool.changed.notify_all();
        for (std::thread& t : pool.workers)
            t.join();
    }
};

// Every product, the first on this thread and the others on whichever threads come free;
// this one waits by computing products, of this set or another.
void multiply_all(Pool& pool, std::span<const Product> products) {
    std::size_t pending = products.size() - 1; // under the lock
    {
        const std::lock_guard lock(pool.mutex);
        for (const Product& m : products.subspan(1))
            pool.products.emplace_back([&pool, &pending, m] {
                mul_or_square(m);
                const std::lock_guard done(pool.mutex);
                --pending;
            });
    }
    pool.changed.notify_all();
    mul_or_square(products[0]);
    std::unique_lock lock(pool.mutex);
    while (pending != 0) {
        if (!pool.products.empty())
            run_task(pool, lock, true);
        else
            pool.changed.wait(lock);
    }
}

// x = left right, the large products side by side.
void multiply_on(Pool& pool, TermMatrix& x, const TermMatrix& left, const TermMatrix& right) {
    if (std::max(mpz_size(left.p.get_mpz_t()), mpz_size(right.p.get_mpz_t())) < threaded_limbs) {
        multiply(x, left, right, 1);
        return;
    }
    multiply_winograd(x, left, right,
                      [&pool](std::span<const Product> products) { multiply_all(pool, products); });
}

struct Tree {
    Pool pool;
    std::size_t block_terms = 0;
    unsigned threads = 0;
    std::map<std::pair<unsigned, std::uint64_t>, TermMatrix> nodes; // done, not yet merged
    bool ended = false;                                             // when every block is queued
    std::uint64_t blocks = 0;                                       // their number, once ended
};

// The terms of one block: the words, and the rare terms past 64 bits each with the number
// of words before it.
struct Block {
    std::uint64_t index = 0;
    std::vector<std::uint64_t> words;
    std::vector<std::pair<std::size_t, Integer>> big;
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
    const std::lock_guard lock(tree.pool.mutex);
    const auto sibling = tree.nodes.find({level, index ^ 1});
    // The merge that would take every block in is left to the end, which may need only its
    // right column.
    const bool last = tree.ended && index >> 1 == 0 && tree.blocks <= std::uint64_t{2} << level;
    if (sibling == tree.nodes.end() || last) {
        tree.nodes.emplace(std::pair{level, index}, std::move(m));
        return;
    }
    TermMatrix other = std::move(sibling->second);
    tree.nodes.erase(sibling);
    if (index % 2 == 0) std::swap(m, other);
    tree.pool.merges.emplace_back(
        [&tree, level, index, left = std::move(other), right = std::move(m)] {
            TermMatrix merged;
            multiply_on(tree.pool, merged, left, right);
            add_node(tree, level + 1, index >> 1, std::move(merged));
        });
    tree.pool.changed.notify_all();
}

// Queues the block, starting the workers with the first; while too many wait, this thread
// multiplies them too.
void queue_block(Tree& tree, Block& block) {
    Pool& pool = tree.pool;
    if (pool.workers.empty()) start_workers(pool, tree.threads - 1);
    std::unique_lock lock(pool.mutex);
    while (pool.leaves.size() >= 2 * std::size_t{tree.threads})
        run_task(pool, lock);
    const std::uint64_t next = block.index + 1;
    pool.leaves.emplace_back(
        [&tree, b = std::move(block)] { add_node(tree, 0, b.index, block_product(b)); });
    lock.unlock();
    pool.changed.notify_all();
    block = Block{};
    block.index = next;
    block.words.reserve(tree.block_terms);
}

// The product of the nodes in the order of their blocks, from the right as take_product
// does; with right_column_only the last and largest merge computes its right column alone.
TermMatrix take_tree_product(Tree& tree, bool right_column_only) {
    std::vector<std::pair<std::uint64_t, TermMatrix*>> order;
    for (auto& [key, m] : tree.nodes)
        order.emplace_back(key.second << key.first, &m);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    TermMatrix result = std::move(*order.back().second), merged;
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        const TermMatrix& left = *order[i].second;
        if (i == 0 && right_column_only) {
            Integer t1, t2, t3, t4;
            const std::array<Product, 4> products{{{&t1, &left.p, &result.p_before},
                                                   {&t2, &left.p_before, &result.q_before},
                                                   {&t3, &left.q, &result.p_before},
                                                   {&t4, &left.q_before, &result.q_before}}};
            multiply_all(tree.pool, products);
            merged.p_before = t1 + t2;
            merged.q_before = t3 + t4;
            merged.p = 0;
            merged.q = 0;
        } else {
            multiply_on(tree.pool, merged, left, result);
        }
        std::swap(merged, result);
    }
    return result;
}

} // namespace

PellAnswer solve_pell_on_threads(const Integer& n, const Work& work) {
    Tree tree;
    tree.threads = work.threads;
    tree.block_terms = std::max<std::size_t>(work.block_terms, 1);
    const Workers workers{tree.pool};
    Block block;
    block.words.reserve(tree.block_terms);
    // A full block is queued when the next term comes, so that the last is known as last.
    const auto on_term = [&tree, &block](const auto& a) {
        if (block.words.size() + block.big.size() == tree.block_terms) queue_block(tree, block);
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::uint64_t>)
            block.words.push_back(a);
        else
            block.big.emplace_back(block.words.size(), a);
    };
    const HalfPeriod half = for_each_half_period_term(n, on_term, work.progress);
    const bool even = half.period % 2 == 0;
    if (tree.pool.workers.empty()) // a single block: this thread alone
        return pell_from_half_period(half, block_product(block));
    {
        const std::lock_guard lock(tree.pool.mutex);
        tree.ended = true;
        tree.blocks = block.index + 1;
    }
    queue_block(tree, block);
    {
        std::unique_lock lock(tree.pool.mutex);
        while (has_task(tree.pool) || tree.pool.running != 0) {
            if (has_task(tree.pool))
                run_task(tree.pool, lock);
            else
                tree.pool.changed.wait(lock);
        }
    }
    return pell_from_half_period_with(
        half, take_tree_product(tree, even),
        [&tree](std::span<const Product> products) { multiply_all(tree.pool, products); });
}

} // namespace contfrac
