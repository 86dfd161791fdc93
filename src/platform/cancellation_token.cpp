/*
 * Implements the cancellation flag as a mutex-guarded State that token copies share and
 * subscriptions hold weakly. Cancelling sets the flag and takes the callbacks out under the lock,
 * then runs them after releasing it. A child is linked to its parent by an ordinary callback.
 */
#include "platform/cancellation_token.h"

#include <map>
#include <mutex>
#include <vector>

namespace vantry {

struct CancellationToken::State {
    std::mutex mutex;
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // A child's registration with its parent; it goes with the child.
    Subscription parent;
};

namespace {

// Borrowed, not owned: the token given to CurrentScope must outlive the scope. Nested scopes
// restore the previous pointer.
thread_local const CancellationToken* currentToken = nullptr;

}  // namespace

CancellationToken::Subscription::~Subscription() {
    if (auto state = state_.lock()) {
        // Destroyed after the lock is released: the callback may own the last reference
        // to anything.
        std::function<void()> removed;
        std::lock_guard lock(state->mutex);
        if (auto found = state->callbacks.find(id_); found != state->callbacks.end()) {
            removed = std::move(found->second);
            state->callbacks.erase(found);
        }
    }
}

CancellationToken::Subscription::Subscription(Subscription&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
    other.state_.reset();
}

CancellationToken::Subscription& CancellationToken::Subscription::operator=(
    Subscription&& other) noexcept {
    if (this != &other) {
        // Takes over the old registration, which is removed when this local goes out of scope.
        Subscription old(std::move(*this));
        state_ = std::move(other.state_);
        id_ = other.id_;
        other.state_.reset();
    }
    return *this;
}

CancellationToken::CurrentScope::CurrentScope(const CancellationToken& token)
    : previous_(currentToken) {
    currentToken = &token;
}

CancellationToken::CurrentScope::~CurrentScope() { currentToken = previous_; }

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

void CancellationToken::cancel() const {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        // With the map emptied and the lock released, callbacks may use this token or drop their
        // subscriptions without deadlock. They run in id order: with 1, 2 and 3 registered and 2
        // dropped, 1 runs, then 3.
        callbacks.swap(state_->callbacks);
    }
    for (auto& [id, callback] : callbacks) callback();
}

bool CancellationToken::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

CancellationToken::Subscription CancellationToken::onCancel(std::function<void()> callback) const {
    Subscription subscription;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const std::uint64_t id = state_->nextId++;
            state_->callbacks.emplace(id, std::move(callback));
            subscription.state_ = state_;
            subscription.id_ = id;
            return subscription;
        }
    }
    // Already cancelled: runs outside the lock, and the returned subscription is empty.
    callback();
    return subscription;
}

CancellationToken CancellationToken::child() const {
    CancellationToken token;
    // Weak, so that the parent's callback does not keep an abandoned child alive.
    std::weak_ptr<State> weak = token.state_;
    // If the parent is already cancelled, this runs at once and the child is returned cancelled.
    auto subscription = onCancel([weak] {
        if (auto state = weak.lock()) CancellationToken(std::move(state)).cancel();
    });
    std::lock_guard lock(token.state_->mutex);
    token.state_->parent = std::move(subscription);
    return token;
}

std::optional<CancellationToken> CancellationToken::current() {
    if (!currentToken) return std::nullopt;
    return *currentToken;
}

}  // namespace vantry
