#pragma once

#include <memory>
#include <mutex>

namespace quavero::settings {

class RegistryStore;

// Makes every registry change of this thread, while it lives, one transaction of the store:
// commit() makes them all durable at once; leaving the scope without commit() undoes them all.
// Other threads wait for the scope to end before they use the store (and give up with an
// ERegistryException after its busy timeout). Scopes nest; an inner one is a savepoint.
//
// A Reading scope takes no changes; everything read in it shows the store at one moment, while
// other processes go on writing.
class RegistryTransaction {
public:
    enum class Kind { Changes, Reading };

    // On the shared store.
    RegistryTransaction();
    explicit RegistryTransaction(std::shared_ptr<RegistryStore> store, Kind kind = Kind::Changes);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // Raises ERegistryException when the changes cannot be made durable; they are undone then.
    void commit();

private:
    std::shared_ptr<RegistryStore> store_;
    std::unique_lock<std::recursive_timed_mutex> lock_;
    bool finished_ = false;
};

} // namespace quavero::settings
