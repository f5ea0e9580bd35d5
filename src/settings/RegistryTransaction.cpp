/*
 * Pairs a begun store transaction with either one commit attempt or a rollback, under the store's
 * lock.
 */
#include "settings/RegistryTransaction.h"

#include "settings/ERegistryException.h"
#include "settings/RegistryStore.h"

namespace quavero::settings {

RegistryTransaction::RegistryTransaction() : RegistryTransaction(RegistryStore::shared()) {}

RegistryTransaction::RegistryTransaction(std::shared_ptr<RegistryStore> store, Kind kind)
    : store_(std::move(store)), lock_(store_->lockForTransaction()) {
    store_->beginTransaction(kind == Kind::Reading);
}

RegistryTransaction::~RegistryTransaction() {
    if (!finished_) {
        store_->rollbackTransaction();
    }
}

void RegistryTransaction::commit() {
    if (finished_) {
        throw ERegistryException(QStringLiteral("Транзакция реестра уже завершена"));
    }
    // Set before the store commits, so that when this call raises, the destructor does not roll
    // back a second time.
    finished_ = true;
    store_->commitTransaction();
}

} // namespace quavero::settings
