#include "runtime/withdrawals.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "runtime/object.h"

namespace standin {
namespace {

struct Withdrawals {
    std::mutex mutex;
    std::set<std::u16string, std::less<>> classes;
    std::vector<GUID> interfaces;
    std::set<std::string, std::less<>> routines;
};

// QueryInterface runs on every object for every view, GetProcAddress on every name
// composition, and most tests withdraw nothing: these answer them without a call or a lock.
// Constant-initialised, so they hold from the first call on.
std::atomic<bool> anyInterface{false};
std::atomic<bool> anyRoutine{false};

Withdrawals& TheWithdrawals() {
    static Withdrawals* withdrawals = new Withdrawals;  // never destroyed: used until exit
    return *withdrawals;
}

}  // namespace

void WithdrawClass(std::u16string className) {
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    w.classes.insert(std::move(className));
}

bool IsClassWithdrawn(std::u16string_view className) {
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    return w.classes.find(className) != w.classes.end();
}

void WithdrawInterface(const GUID& iid) {
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    w.interfaces.push_back(iid);
    anyInterface.store(true);
}

bool IsInterfaceWithdrawn(const GUID& iid) noexcept {
    if (!anyInterface.load()) return false;
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    return std::find(w.interfaces.begin(), w.interfaces.end(), iid) != w.interfaces.end();
}

void WithdrawRoutine(std::string procName) {
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    w.routines.insert(std::move(procName));
    anyRoutine.store(true);
}

namespace {

// Apart from IsRoutineWithdrawn, whose usual answer then needs no frame.
[[gnu::noinline]] bool IsInWithdrawnRoutines(std::string_view procName) {
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    return w.routines.find(procName) != w.routines.end();
}

}  // namespace

bool IsRoutineWithdrawn(std::string_view procName) {
    return anyRoutine.load() && IsInWithdrawnRoutines(procName);
}

void ClearWithdrawals() {
    Withdrawals& w = TheWithdrawals();
    std::lock_guard lock(w.mutex);
    w.classes.clear();
    w.interfaces.clear();
    w.routines.clear();
    anyInterface.store(false);
    anyRoutine.store(false);
}

}  // namespace standin
