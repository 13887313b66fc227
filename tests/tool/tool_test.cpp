/*
 * Runs the tool as a separate process against a repository, a home and a trust list that belong to
 * one test. JSON runs go through the overload that takes words, and that one through the overload
 * that takes a ToolCall, so the environment and the crash checks are set up in a single place.
 */
#include "tool_test.h"

#include "support/test_certificates.h"

namespace kelvo::testing {

// The path can be built from scratch_ because the class declares scratch_ before repository_.
ToolTest::ToolTest() : repository_(scratch_.File("standin.sqlite")) {
    WriteFile(scratch_.File("test-root.cer"), CertificateDer(*TestRootCertificate()));
}

std::string ToolTest::TrustVariable() const {
    return std::string(SampleCertificate()) + ":" + scratch_.File("test-root.cer");
}

ToolRun ToolTest::Run(const std::vector<std::string>& arguments) {
    return Run(ToolCall{arguments, {}, {}});
}

ToolRun ToolTest::Run(ToolCall call) {
    // try_emplace leaves an entry that the test has set, even one holding nullopt, which stands
    // for an unset variable. XDG_STATE_HOME is unset so that a value from the user's session
    // cannot lead away from the test's home.
    call.environment.try_emplace("KELVO_STANDIN_REPOSITORY", repository_);
    call.environment.try_emplace("HOME", scratch_.File("home"));
    call.environment.try_emplace("XDG_STATE_HOME", std::nullopt);
    call.environment.try_emplace("KELVO_STANDIN_TRUST", TrustVariable());
    ToolRun run = RunTool(call);
    // A death by signal is reported as 128 plus the signal's number, so 139 is shown as signal 11.
    EXPECT_FALSE(run.signaled) << "killed by signal " << run.exitCode - 128 << "\n" << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    return run;
}

JsonValue ToolTest::RunJson(const std::vector<std::string>& arguments, int* exitCode) {
    std::vector<std::string> words{"--json"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ToolRun run = Run(words);
    // The exit code is stored before the output is checked and parsed.
    if (exitCode != nullptr) *exitCode = run.exitCode;
    EXPECT_EQ(run.out.empty() ? '\0' : run.out.back(), '\n') << "one line: " << run.out;
    return JsonValue::Parse(run.out);
}

std::string ToolTest::SampleFullName() {
    return RunJson({"full-name", "--name", "Contoso.Notes", "--version", "1.4.0.0", "--arch", "x64",
                    "--publisher", kSamplePublisher})["fullName"]
        .String();
}

}  // namespace kelvo::testing
