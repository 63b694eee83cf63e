#include "engine/pell.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <flint/fft.h>

namespace contfrac {
namespace {

// Operands from this many limbs on are multiplied on several threads, when allowed: below,
// starting a thread costs more than the multiplication.
constexpr std::size_t threaded_limbs = 20000;
// From this many limbs on both sides FLINT's FFT multiplies faster than GMP's.
constexpr std::size_t fft_limbs = 12000;
// From this many limbs on, Winograd's seven products beat the eight plain ones.
constexpr std::size_t winograd_limbs = 60;

// x = a b; x must not be a or b.
void mul(Integer& x, const Integer& a, const Integer& b) {
    const mpz_srcptr u = a.get_mpz_t(), v = b.get_mpz_t();
    const std::size_t u_size = mpz_size(u), v_size = mpz_size(v);
    if (std::min(u_size, v_size) < fft_limbs) {
        mpz_mul(x.get_mpz_t(), u, v);
        return;
    }
    const std::size_t size = u_size + v_size;
    mp_limb_t* r = mpz_limbs_write(x.get_mpz_t(), static_cast<mp_size_t>(size));
    // FLINT's FFT takes the longer operand first.
    if (u_size >= v_size)
        flint_mpn_mul_fft_main(r, mpz_limbs_read(u), static_cast<mp_size_t>(u_size),
                               mpz_limbs_read(v), static_cast<mp_size_t>(v_size));
    else
        flint_mpn_mul_fft_main(r, mpz_limbs_read(v), static_cast<mp_size_t>(v_size),
                               mpz_limbs_read(u), static_cast<mp_size_t>(u_size));
    const mp_size_t used = static_cast<mp_size_t>(r[size - 1] == 0 ? size - 1 : size);
    mpz_limbs_finish(x.get_mpz_t(), mpz_sgn(u) * mpz_sgn(v) < 0 ? -used : used);
}

// x = a b + c d.
void dot(Integer& x, const Integer& a, const Integer& b, const Integer& c, const Integer& d) {
    if (std::min(mpz_size(c.get_mpz_t()), mpz_size(d.get_mpz_t())) < fft_limbs) {
        mul(x, a, b);
        mpz_addmul(x.get_mpz_t(), c.get_mpz_t(), d.get_mpz_t());
        return;
    }
    Integer t;
    mul(x, a, b);
    mul(t, c, d);
    x += t;
}

// One product x = a b of a set whose members may be computed side by side.
struct Product {
    Integer* x;
    const Integer* a;
    const Integer* b;
};

// Each product in turn.
void multiply_in_turn(std::span<const Product> products) {
    for (const Product& m : products)
        mul(*m.x, *m.a, *m.b);
}

// x = left right by Winograd's form of Strassen's seven products, which multiply_all computes;
// x may not be an operand.
template <class MultiplyAll>
void multiply_winograd(TermMatrix& x, const TermMatrix& left, const TermMatrix& right,
                       MultiplyAll&& multiply_all) {
    const Integer &a11 = left.p, &a12 = left.p_before, &a21 = left.q, &a22 = left.q_before;
    const Integer &b11 = right.p, &b12 = right.p_before, &b21 = right.q, &b22 = right.q_before;
    const Integer s1 = a21 + a22, s2 = s1 - a11, s3 = a11 - a21, s4 = a12 - s2;
    const Integer t1 = b12 - b11, t2 = b22 - t1, t3 = b22 - b12, t4 = t2 - b21;
    Integer m1, m2, m3, m4, m5, m6, m7;
    const std::array<Product, 7> products{{{&m1, &a11, &b11},
                                           {&m2, &a12, &b21},
                                           {&m3, &s4, &b22},
                                           {&m4, &a22, &t4},
                                           {&m5, &s1, &t1},
                                           {&m6, &s2, &t2},
                                           {&m7, &s3, &t3}}};
    multiply_all(std::span<const Product>(products));
    x.p = m1 + m2;
    m1 += m6; // u2
    m7 += m1; // u3 = u2 + m7
    m1 += m5; // u4 = u2 + m5
    x.p_before = m1 + m3;
    x.q = m7 - m4;
    x.q_before = m7 + m5;
}

// A run moves to the counter from this many limbs on: below, multiplying word leaves into it
// one by one costs less than the calls and allocations of balanced merges.
constexpr std::size_t run_limbs = 24;

void add_to_counter(TermProduct& product, TermMatrix leaf) {
    std::size_t i = 0;
    TermMatrix merged;
    for (; i < product.filled.size() && product.filled[i]; ++i) {
        multiply(merged, product.levels[i], leaf, product.threads);
        std::swap(merged, leaf);
        product.filled[i] = false;
    }
    if (i == product.filled.size()) {
        product.levels.emplace_back();
        product.filled.push_back(false);
    }
    std::swap(product.levels[i], leaf);
    product.filled[i] = true;
}

bool is_identity(const WordMatrix& m) {
    return m.p == 1 && m.p_before == 0 && m.q == 0 && m.q_before == 1;
}

} // namespace

void multiply(TermMatrix& x, const TermMatrix& left, const TermMatrix& right, unsigned threads) {
    const auto entry = [&](int which) {
        switch (which) {
        case 0:
            dot(x.p, left.p, right.p, left.p_before, right.q);
            break;
        case 1:
            dot(x.p_before, left.p, right.p_before, left.p_before, right.q_before);
            break;
        case 2:
            dot(x.q, left.q, right.p, left.q_before, right.q);
            break;
        default:
            dot(x.q_before, left.q, right.p_before, left.q_before, right.q_before);
            break;
        }
    };
    const std::size_t limbs = std::min(mpz_size(left.p.get_mpz_t()), mpz_size(right.p.get_mpz_t()));
    if ((threads < 2 || limbs < threaded_limbs) && limbs >= winograd_limbs) {
        multiply_winograd(x, left, right, multiply_in_turn);
        return;
    }
    if (threads < 2 || limbs < threaded_limbs) {
        for (int which = 0; which < 4; ++which)
            entry(which);
        return;
    }
    // Four independent entries; with fewer than four threads some take two.
    const unsigned helpers = std::min(threads, 4U) - 1;
    std::vector<std::thread> running;
    running.reserve(helpers);
    for (unsigned t = 1; t <= helpers; ++t)
        running.emplace_back([&entry, t, helpers] {
            for (auto which = static_cast<int>(t); which < 4;
                 which += static_cast<int>(helpers) + 1)
                entry(which);
        });
    for (int which = 0; which < 4; which += static_cast<int>(helpers) + 1)
        entry(which);
    for (std::thread& t : running)
        t.join();
}

namespace {

// The row (u, v) times [[a, b], [c, d]]: (a u + c v, b u + d v).
void times_words(Integer& u, Integer& v, const WordMatrix& m, Integer& t) {
    mpz_mul_ui(t.get_mpz_t(), u.get_mpz_t(), m.p_before);
    mpz_addmul_ui(t.get_mpz_t(), v.get_mpz_t(), m.q_before);
    mpz_mul_ui(u.get_mpz_t(), u.get_mpz_t(), m.p);
    mpz_addmul_ui(u.get_mpz_t(), v.get_mpz_t(), m.q);
    std::swap(v, t);
}

void end_run_if_long(TermProduct& product) {
    if (mpz_size(product.run.p.get_mpz_t()) < run_limbs) return;
    add_to_counter(product, std::move(product.run));
    product.run = TermMatrix{};
}

} // namespace

void flush_leaf(TermProduct& product) {
    if (is_identity(product.leaf)) return;
    TermMatrix& r = product.run;
    times_words(r.p, r.p_before, product.leaf, product.scratch);
    times_words(r.q, r.q_before, product.leaf, product.scratch);
    product.leaf = WordMatrix{};
    end_run_if_long(product);
}

void push_term(TermProduct& product, const Integer& a) {
    flush_leaf(product);
    // (u, v) [[a, 1], [1, 0]] = (a u + v, u) on each row.
    TermMatrix& r = product.run;
    for (auto [u, v] : {std::pair{&r.p, &r.p_before}, std::pair{&r.q, &r.q_before}}) {
        mpz_mul(product.scratch.get_mpz_t(), u->get_mpz_t(), a.get_mpz_t());
        *v += product.scratch;
        std::swap(*u, *v);
    }
    end_run_if_long(product);
}

TermMatrix take_product(TermProduct& product, bool right_column_only) {
    flush_leaf(product);
    if (std::find(product.filled.begin(), product.filled.end(), true) == product.filled.end())
        return std::exchange(product.run, TermMatrix{});
    add_to_counter(product, std::exchange(product.run, TermMatrix{}));
    // The lower levels hold the later terms.
    TermMatrix result, merged;
    bool any = false;
    for (std::size_t i = 0; i < product.filled.size(); ++i) {
        if (!product.filled[i]) continue;
        product.filled[i] = false;
        if (!any) {
            std::swap(result, product.levels[i]);
            any = true;
            continue;
        }
        const TermMatrix& left = product.levels[i];
        if (right_column_only && std::find(product.filled.begin() + static_cast<std::ptrdiff_t>(i),
                                           product.filled.end(), true) == product.filled.end()) {
            // The last and largest product: its right column alone.
            dot(merged.p_before, left.p, result.p_before, left.p_before, result.q_before);
            dot(merged.q_before, left.q, result.p_before, left.q_before, result.q_before);
            merged.p = 0;
            merged.q = 0;
        } else {
            multiply(merged, left, result, product.threads);
        }
        std::swap(merged, result);
    }
    return result;
}

PellAnswer pell_from_half_period(const HalfPeriod& half, const TermMatrix& product) {
    PellAnswer answer;
    answer.root = half.root;
    answer.period = half.period;
    if (half.period == 0) return answer;
    const Integer& a0 = half.root;
    const mpz_srcptr q_middle = half.q_middle.get_mpz_t();
    // [[a_0, 1], [1, 0]] product = [[p_m, p_{m-1}], [q_m, q_{m-1}]].
    Integer p_before = a0 * product.p_before + product.q_before;
    const Integer& q_before = product.p_before;
    Integer& x = answer.plus.x;
    Integer& y = answer.plus.y;
    if (half.period % 2 == 0) {
        mpz_mul(x.get_mpz_t(), p_before.get_mpz_t(), p_before.get_mpz_t());
        x *= 2;
        if (half.middle % 2 == 0)
            x -= half.q_middle;
        else
            x += half.q_middle;
        mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), q_middle);
        mpz_mul(y.get_mpz_t(), p_before.get_mpz_t(), q_before.get_mpz_t());
        y *= 2;
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), q_middle);
        return answer;
    }
    const Integer p = a0 * product.p + product.q;
    const Integer& q = product.p;
    PellSolution minus;
    dot(minus.x, p, q, p_before, q_before);
    dot(minus.y, q, q, q_before, q_before);
    mpz_mul(x.get_mpz_t(), minus.x.get_mpz_t(), minus.x.get_mpz_t());
    x *= 2;
    x += 1;
    mpz_mul(y.get_mpz_t(), minus.x.get_mpz_t(), minus.y.get_mpz_t());
    y *= 2;
    answer.minus = std::move(minus);
    return answer;
}

namespace {

// One radicand on several threads.  The period loop, on the calling thread, cuts the terms
// into blocks; workers multiply each block into a matrix with the leaves above, and the block
// products into a tree where node (level, i) is the product of blocks i 2^level up to
// (i + 1) 2^level - 1: two siblings are merged, the even one on the left, as soon as both are
// done.  Every merge thus has operands of about equal size, as in the binary counter, and
// the large ones share their seven products among the threads.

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

// x = a b, a square by GMP's, which is faster than FLINT's FFT multiplication there.
void mul_or_square(const Product& m) {
    if (m.a == m.b)
        mpz_mul(m.x->get_mpz_t(), m.a->get_mpz_t(), m.a->get_mpz_t());
    else
        mul(*m.x, *m.a, *m.b);
}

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

// pell_from_half_period with its large products side by side.
PellAnswer pell_from_half_period_on(Pool& pool, const HalfPeriod& half, const TermMatrix& product) {
    PellAnswer answer;
    answer.root = half.root;
    answer.period = half.period;
    const Integer& a0 = half.root;
    const Integer p_before = a0 * product.p_before + product.q_before;
    const Integer& q_before = product.p_before;
    Integer& x = answer.plus.x;
    Integer& y = answer.plus.y;
    if (half.period % 2 == 0) {
        const std::array<Product, 2> products{
            {{&x, &p_before, &p_before}, {&y, &p_before, &q_before}}};
        multiply_all(pool, products);
        x *= 2;
        if (half.middle % 2 == 0)
            x -= half.q_middle;
        else
            x += half.q_middle;
        mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), half.q_middle.get_mpz_t());
        y *= 2;
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), half.q_middle.get_mpz_t());
        return answer;
    }
    const Integer p = a0 * product.p + product.q;
    const Integer& q = product.p;
    PellSolution minus;
    Integer t1, t2;
    const std::array<Product, 4> halves{{{&minus.x, &p, &q},
                                         {&t1, &p_before, &q_before},
                                         {&minus.y, &q, &q},
                                         {&t2, &q_before, &q_before}}};
    multiply_all(pool, halves);
    minus.x += t1;
    minus.y += t2;
    const std::array<Product, 2> products{{{&x, &minus.x, &minus.x}, {&y, &minus.x, &minus.y}}};
    multiply_all(pool, products);
    x *= 2;
    x += 1;
    y *= 2;
    answer.minus = std::move(minus);
    return answer;
}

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
    return pell_from_half_period_on(tree.pool, half, take_tree_product(tree, even));
}

} // namespace

PellAnswer solve_pell(const Integer& n, const Work& work) {
    if (work.threads > 1) return solve_pell_on_threads(n, work);
    TermProduct product;
    product.threads = work.threads;
    const HalfPeriod half = for_each_half_period_term(
        n, [&product](const auto& a) { push_term(product, a); }, work.progress);
    return pell_from_half_period(half, take_product(product, half.period % 2 == 0));
}

PellAnswer solve_pell_reference(const Integer& n) {
    PellAnswer answer;
    Integer rest;
    mpz_sqrtrem(answer.root.get_mpz_t(), rest.get_mpz_t(), n.get_mpz_t());
    if (rest == 0) return answer;
    const Integer& root = answer.root;
    // P_{k+1} = a_k Q_k - P_k, Q_{k+1} = (n - P_{k+1}^2) / Q_k.
    std::vector<Integer> terms;
    Integer p = 0, q = 1, a = root;
    do {
        p = a * q - p;
        q = (n - p * p) / q;
        a = (root + p) / q;
        terms.push_back(a);
    } while (a != 2 * root);
    answer.period = terms.size();
    // h_k = a_k h_{k-1} + h_{k-2}, k_k likewise, from h_{-1} = 1, h_{-2} = 0, k_{-1} = 0,
    // k_{-2} = 1.  x^2 - n y^2 = (-1)^(k+1) Q_{k+1} at (h_k, k_k), and Q_{jT} = 1.
    Integer h = root, h_before = 1, k = 1, k_before = 0;
    const std::size_t period = terms.size();
    const std::size_t last = period % 2 == 0 ? period - 1 : 2 * period - 1;
    if (period == 1) answer.minus = PellSolution{h, k};
    for (std::size_t i = 1; i <= last; ++i) {
        const Integer& term = terms[(i - 1) % period];
        Integer h_next = term * h + h_before, k_next = term * k + k_before;
        h_before = std::move(h);
        k_before = std::move(k);
        h = std::move(h_next);
        k = std::move(k_next);
        if (i == period - 1 && period % 2 == 1) answer.minus = PellSolution{h, k};
    }
    answer.plus = PellSolution{h, k};
    return answer;
}

PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n) {
    return {first.x * current.x + n * first.y * current.y,
            first.x * current.y + first.y * current.x};
}

} // namespace contfrac
