// The frames that every exported function runs its body in. The exports test their required
// pointers first; the frame presets the result and the out-parameters, initialises the thread,
// and runs the body under the one catch that turns a platform failure into Failure.
#pragma once

#include <cstdint>

#include "frame/report_exception.h"
#include "outcome/result_code.h"
#include "platform/apartment.h"
#include "platform/event.h"

namespace kelvo {

// Deployment and launch: body(Event& completedEvent) runs with the first step's completion
// event created; an event that cannot be created gives Failure with nothing reported.
template <class Body>
kelvoResult RunAsyncFrame(std::uint32_t* errorCode, Char** errorText, Body&& body) noexcept {
    ResultCode result = ResultCode::Failure;
    *errorCode = 0;
    *errorText = nullptr;
    InitializeThreadForRuntime();
    try {
        Event completedEvent = Event::CreateCompletionEvent();
        if (!completedEvent) return ToPublic(result);
        result = body(completedEvent);
    } catch (...) {
        result = ReportCurrentException(errorCode, errorText);
    }
    return ToPublic(result);
}

// Installation queries: body() answers through its own out-parameters.
template <class Body>
kelvoResult RunQueryFrame(std::uint32_t* errorCode, Char** errorText, Body&& body) noexcept {
    ResultCode result = ResultCode::Success;
    *errorCode = 0;
    *errorText = nullptr;
    InitializeThreadForQueries();
    try {
        result = body();
    } catch (...) {
        result = ReportCurrentException(errorCode, errorText);
    }
    return ToPublic(result);
}

}  // namespace kelvo
