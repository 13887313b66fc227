// The fixture of the tool's tests: every test gets its own repository file and home, so that
// nothing reaches the user's own state, and every run is checked for crashes and sanitizer
// reports.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_value.h"
#include "support/package_builder.h"
#include "tool_process.h"

namespace kelvo::testing {

class ToolTest : public ::testing::Test {
protected:
    ToolTest();

    // Runs the tool with the test's repository (through KELVO_STANDIN_REPOSITORY) and home, and
    // the sample publisher's certificate and the test root trusted (TrustVariable()), unless the
    // call sets these variables itself.
    ToolRun Run(const std::vector<std::string>& arguments);
    ToolRun Run(ToolCall call);
    // Runs with --json and reads the one object that it prints.
    JsonValue RunJson(const std::vector<std::string>& arguments, int* exitCode = nullptr);

    const std::string& Repository() const { return repository_; }
    // KELVO_STANDIN_TRUST for the tool: the sample's certificate, and the test root that issued
    // the certificates the package builder signs with in this process.
    std::string TrustVariable() const;
    const ScratchDirectory& Scratch() const { return scratch_; }

    static const char* SamplePackage() { return KELVO_SAMPLE_PACKAGE; }
    static const char* SampleFramework() { return KELVO_SAMPLE_FRAMEWORK; }
    static const char* SampleCertificate() { return KELVO_SAMPLE_CERTIFICATE; }
    static constexpr char kSamplePublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";

    // The sample's full name, composed by the tool.
    std::string SampleFullName();

private:
    ScratchDirectory scratch_;
    std::string repository_;
};

}  // namespace kelvo::testing
