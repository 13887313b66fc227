// The stand-in's asynchronous operations, following the platform's rules: Completed may be set
// once (again: E_ILLEGAL_DELEGATE_ASSIGNMENT); set on a finished operation it runs the handler
// at once on the caller's thread; otherwise the handler runs once on a stand-in thread when the
// operation becomes final; Cancel moves a started operation to Canceled at once (when the plan
// honours it) and the handler follows on a stand-in thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/abi/deployment.h"
#include "platform/abi/launcher.h"
#include "runtime/error_info.h"
#include "runtime/object.h"
#include "runtime/workers.h"
#include "standin/control.h"

namespace standin::classes {

// How an operation ends.
struct Outcome {
    kelvo::abi::AsyncStatus status = kelvo::abi::AsyncStatus::Completed;
    HRESULT errorCode = S_OK;
    HRESULT extendedErrorCode = S_OK;
    std::u16string errorText;
    bool launchResult = false;

    static Outcome Completed() { return {}; }
    static Outcome Failed(HRESULT errorCode, HRESULT extendedErrorCode, std::u16string text) {
        return {kelvo::abi::AsyncStatus::Error, errorCode, extendedErrorCode, std::move(text),
                false};
    }
};

// Operations that are still Started, for the controls.
std::atomic<int>& RunningOperationCount();

// `Interface` is the operation's interface, `Handler` its completion delegate; Derived gives
// `static constexpr const char* kInterfaceName` for the call log.
template <class Derived, class Interface, class Handler>
class AsyncOperation : public Object<Derived, Interface, kelvo::abi::IAsyncInfo, IAgileObject> {
public:
    using Status = kelvo::abi::AsyncStatus;

    AsyncOperation() { RunningOperationCount().fetch_add(1); }

    // Ends the operation, unless it already ended (canceled, say), and runs its handler.
    void Finish(Outcome outcome) {
        Handler* handler = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (status_ != Status::Started) return;
            outcome_ = std::move(outcome);
            status_ = outcome_.status;
            handler = std::exchange(handler_, nullptr);
        }
        RunningOperationCount().fetch_sub(1);
        if (handler == nullptr) return;
        // On a worker the handler runs once the worker's task is torn down (RunLast).
        this->AddRef();
        RunLast([this, handler] {
            Invoke(handler);
            this->Release();
        });
    }

    // Whether the operation has not ended yet (a canceled one does no more work).
    bool IsStarted() {
        std::lock_guard lock(mutex_);
        return status_ == Status::Started;
    }

    void SetHonourCancel(bool honour) { honourCancel_ = honour; }
    void SetGetResultsWhileStarted(bool answer) { getResultsWhileStarted_ = answer; }
    // Ends the operation with `end` right after its status has been read `reads` times.
    void EndAfterStatusReads(int reads, std::function<Outcome()> end) {
        std::lock_guard lock(mutex_);
        statusReadsToEnd_ = reads;
        endOnStatusRead_ = std::move(end);
    }

    HRESULT STDMETHODCALLTYPE put_Completed(Handler* handler) override {
        if (HRESULT hr = Enter(Name("put_Completed")); FAILED(hr)) return hr;
        std::unique_lock lock(mutex_);
        if (handlerAssigned_) return OriginateWithSystemText(E_ILLEGAL_DELEGATE_ASSIGNMENT);
        handlerAssigned_ = true;
        if (handler == nullptr) return S_OK;
        handler->AddRef();
        if (status_ == Status::Started) {
            handler_ = handler;
            return S_OK;
        }
        lock.unlock();
        Invoke(handler);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Completed(Handler** handler) override {
        if (HRESULT hr = Enter(Name("get_Completed")); FAILED(hr)) return hr;
        if (handler == nullptr) return E_POINTER;
        std::lock_guard lock(mutex_);
        *handler = handler_;
        if (handler_ != nullptr) handler_->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
        if (HRESULT hr = Enter("IAsyncInfo.get_Id"); FAILED(hr)) return hr;
        if (id == nullptr) return E_POINTER;
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(Status* status) override {
        if (HRESULT hr = Enter("IAsyncInfo.get_Status"); FAILED(hr)) return hr;
        if (status == nullptr) return E_POINTER;
        std::function<Outcome()> end;
        {
            std::lock_guard lock(mutex_);
            *status = status_;
            if (statusReadsToEnd_ > 0 && --statusReadsToEnd_ == 0)
                end = std::move(endOnStatusRead_);
        }
        if (end) Finish(end());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) override {
        if (HRESULT hr = Enter("IAsyncInfo.get_ErrorCode"); FAILED(hr)) return hr;
        if (errorCode == nullptr) return E_POINTER;
        std::lock_guard lock(mutex_);
        *errorCode = status_ == Status::Error ? outcome_.errorCode : S_OK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        if (HRESULT hr = Enter("IAsyncInfo.Cancel"); FAILED(hr)) return hr;
        Handler* handler = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (status_ != Status::Started || !honourCancel_) return S_OK;
            status_ = Status::Canceled;
            handler = std::exchange(handler_, nullptr);
        }
        RunningOperationCount().fetch_sub(1);
        if (handler != nullptr) {
            this->AddRef();
            Post([this, handler] {
                Invoke(handler);
                this->Release();
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        if (HRESULT hr = Enter("IAsyncInfo.Close"); FAILED(hr)) return hr;
        std::lock_guard lock(mutex_);
        return status_ == Status::Started ? OriginateWithSystemText(E_ILLEGAL_STATE_CHANGE) : S_OK;
    }

protected:
    ~AsyncOperation() override {
        if (handler_ != nullptr) handler_->Release();
        if (status_ == Status::Started) RunningOperationCount().fetch_sub(1);
    }

    static std::string Name(const char* method) {
        return std::string(Derived::kInterfaceName) + "." + method;
    }

    // The final state for GetResults; false (with the error originated) when there is none.
    bool ResultsReady(HRESULT& refusal, Outcome& outcome) {
        std::lock_guard lock(mutex_);
        if (status_ == Status::Completed || status_ == Status::Error ||
            (status_ == Status::Started && getResultsWhileStarted_)) {
            outcome = outcome_;
            return true;
        }
        refusal = OriginateWithSystemText(E_ILLEGAL_METHOD_CALL);
        return false;
    }

private:
    void Invoke(Handler* handler) {
        if (handler == nullptr) return;
        Status status;
        {
            std::lock_guard lock(mutex_);
            status = status_;
        }
        handler->Invoke(this->DefaultInterface(), status);
        handler->Release();
    }

    std::mutex mutex_;
    Status status_ = Status::Started;
    Outcome outcome_;
    Handler* handler_ = nullptr;
    bool handlerAssigned_ = false;
    std::atomic<bool> honourCancel_{true};
    std::atomic<bool> getResultsWhileStarted_{false};
    int statusReadsToEnd_ = 0;
    std::function<Outcome()> endOnStatusRead_;
};

}  // namespace standin::classes
