#pragma once
// A work run under each failure of the engine's file layer at each step a table fails, and the
// file read by a connection of its own: the skeleton of the engine fault tables.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// What one failing step did: the fault, the step, the work's steps, the message of the error
// the work raised (empty when it raised none) and whether the fault struck.
struct TEngineFaultTry {
    const TEngineFault& fault;
    int step;
    int steps;
    String message;
    bool struck;
};

// Arms the fault (true) where the work means it to start counting, after a calculation's kernel
// say, and may end it (false) where the part under test ends; steps outside are not counted.
using TArmEngineFault = std::function<void(bool on)>;

// Counts the engine's file steps of `work` (after `prepare`), then for each engine fault and each
// step the tables fail: `prepare`, the work with that step failing and its error caught, and
// `check` of what it did. The work must take a step, or the table would prove nothing.
inline void ForEachEngineFaultStep(const String& name, const std::function<void()>& prepare,
                                   const std::function<void(const TArmEngineFault&)>& work,
                                   const std::function<void(const TEngineFaultTry&)>& check)
{
    std::optional<TSqliteFileFault> fault;
    int steps = -1;
    bool struck = false;
    // the fault ended where the work says, or after it
    auto end = [&] {
        if (!fault)
            return;
        steps = fault->Steps();
        struck = fault->Struck();
        fault.reset();
    };
    prepare();
    work([&](bool on) {
        if (on)
            fault.emplace(std::numeric_limits<int>::max(), EIO);
        else
            end();
    });
    end();
    ASSERT_GE(steps, 0) << name << ": the work never armed the fault";
    ASSERT_GT(steps, 0) << name << ": the work took no file step";
    std::vector<std::string> kinds;
    for (const TEngineFault& kind : kEngineFaults)
        kinds.push_back(std::strerror(kind.error));
    quelmtest::ForEachFaultStep(name, steps, kinds, [&](size_t kind, int step) {
        const TEngineFault& error = kEngineFaults[kind];
        prepare();
        String message;
        struck = false;
        try {
            work([&](bool on) {
                if (on)
                    fault.emplace(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                else
                    end();
            });
        } catch (const Exception& e) {
            message = e.Message();
        }
        end();
        check({error, step, steps, message, struck});
    });
}

// The message of a work that failed names the file and the cause of the fault.
inline void ExpectFileAndCauseNamed(const String& message, const String& file, const TEngineFaultTry& done)
{
    EXPECT_NE(message.find("\"" + file + "\""), String::npos) << message;
    EXPECT_NE(message.find(done.fault.cause), String::npos) << message;
}

// The boxes a window showed for a failed work: one, naming the file and the cause. Returns whether
// there was one (none when the work went through).
inline bool ToldFailureOnce(const std::vector<String>& texts, const String& file, const TEngineFaultTry& done)
{
    if (texts.empty())
        return false;
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_TRUE(done.struck);
    ExpectFileAndCauseNamed(texts[0], file, done);
    return true;
}

// What a connection of its own reads of the file: the first value of the first row, "<none>"
// without a row. Read with no fault armed, so that it is the file as it is.
inline String ReadByOwnConnection(const String& file, const String& sql)
{
    TDatabase other;
    other.SetDatabaseName("EngineFaultsJudge");
    other.Params.Add("SERVER NAME=" + file);
    other.Open();
    TQuery q;
    q.SetDatabase(&other);
    q.SQL.SetText(sql);
    q.Open();
    return q.Eof() ? String("<none>") : q.Fields(0)->AsString();
}
