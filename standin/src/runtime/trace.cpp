#include "runtime/trace.h"

#include "runtime/call_gate.h"
#include "runtime/error_info.h"

namespace standin {

HRESULT Enter(std::string_view operation, std::initializer_list<LoggedArgument> arguments) {
    std::optional<PlannedFault> fault = PassGate(operation, arguments);
    if (!fault) return S_OK;
    // A fault planned without a message leaves the system text, as a platform component that
    // fails with a bare HRESULT does.
    if (fault->message.empty()) return OriginateWithSystemText(fault->error);
    return Originate(fault->error, fault->message);
}

}  // namespace standin
