// The dependency arrays of kelvoInstallPackage and kelvoRegisterPackage, with any texts in
// them, through the whole platform: a list is either refused as a whole with the platform's
// error, or reaches the package manager entry for entry; and no call leaves anything behind.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kelvo.h"
#include "standin/control.h"

namespace {

using kelvo::fuzz::Broken;
namespace control = standin::control;

void PlanCompletion(const std::string& operation) {
    control::OperationPlan plan;
    plan.outcome = control::Outcome::Complete;
    plan.timing = control::Timing::AlreadyFinal;
    control::PlanOperation(operation, plan);
}

std::size_t EntriesIn(const std::string& joined) {
    return joined.empty()
               ? 0
               : static_cast<std::size_t>(std::count(joined.begin(), joined.end(), '\n')) + 1;
}

// Whether the log's list (entries joined by line breaks) can be counted: every entry, as far
// as its first NUL, is not empty and holds no line break.
bool Countable(const std::vector<std::u16string>& texts) {
    return std::all_of(texts.begin(), texts.end(), [](const std::u16string& text) {
        const std::u16string_view visible = std::u16string_view(text).substr(0, text.find(u'\0'));
        return !visible.empty() && visible.find_first_of(u"\r\n") == std::u16string_view::npos;
    });
}

// The one logged request of `operation`, with the number of entries of its list argument.
std::size_t ListedEntries(const std::string& operation) {
    const auto calls = control::CallsOf(operation);
    if (calls.size() != 1 || calls.front().arguments.size() < 2)
        Broken("the request was not made exactly once");
    return EntriesIn(calls.front().arguments[1]);
}

void ExpectNothingLeft() {
    if (control::LiveStrings() != 0) Broken("a platform string is left");
    if (control::LiveObjects() != 0) Broken("a runtime object is left");
    if (control::OpenHandles() != 0) Broken("a handle is left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both operations are planned, so no input changes the repository: it is emptied once, and
    // the rest of the platform is reset after each input. That reset frees what the input made
    // (the call log), so an input that keeps memory shows as a leak.
    static const bool emptied = (control::Reset(), true);
    static_cast<void>(emptied);
    // Only the two requests are read back: the other calls are not recorded (nor formatted).
    control::RecordCallsOf(
        {"IPackageManager.AddPackageAsync", "IPackageManager2.RegisterPackageByFullNameAsync"});
    kelvo::fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    std::vector<std::u16string> texts = input.Texts(1);
    const std::u16string main = std::move(texts.front());
    const std::vector<std::u16string> entries(std::make_move_iterator(texts.begin() + 1),
                                              std::make_move_iterator(texts.end()));
    std::vector<const kelvoChar*> list;
    list.reserve(entries.size() + 1);
    for (const std::u16string& entry : entries) list.push_back(entry.c_str());
    list.push_back(nullptr);
    // An empty list given as null or as an array holding only its end.
    const kelvoChar* const* dependencies =
        entries.empty() && (flags & 1) != 0 ? nullptr : list.data();
    const auto options = static_cast<std::int32_t>(static_cast<std::int8_t>(flags));

    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
    PlanCompletion("AddPackageAsync");
    const kelvoResult installed =
        kelvoInstallPackage(main.c_str(), dependencies, options, &errorCode, &errorText);
    if (installed == KELVO_SUCCESS) {
        if (errorCode != 0 || errorText != nullptr) Broken("Success with an error reported");
        if (Countable(entries) &&
            ListedEntries("IPackageManager.AddPackageAsync") != entries.size())
            Broken("the add request did not get every dependency");
    } else if (installed == KELVO_FAILURE) {
        // Only the URI parser can refuse here; then nothing reached the package manager.
        if ((errorCode & 0x80000000u) == 0 || errorText == nullptr)
            Broken("Failure without the platform's error");
        if (!control::CallsOf("IPackageManager.AddPackageAsync").empty())
            Broken("a refused text still reached the package manager");
    } else {
        Broken("an install result that a completed deployment cannot give");
    }
    std::free(errorText);
    ExpectNothingLeft();

    errorText = nullptr;
    control::ClearCalls();
    PlanCompletion("RegisterPackageByFullNameAsync");
    // Full names are passed as they are: the request is always made.
    if (kelvoRegisterPackage(main.c_str(), dependencies, options, &errorCode, &errorText) !=
        KELVO_SUCCESS)
        Broken("a completed registration was not Success");
    if (errorText != nullptr) Broken("Success with an error text");
    if (Countable(entries) &&
        ListedEntries("IPackageManager2.RegisterPackageByFullNameAsync") != entries.size())
        Broken("the registration did not get every dependency");
    ExpectNothingLeft();
    control::ResetKeepingRepository();
    return 0;
}
