// What the test command's fuzzing runs within its budget: a second or two per
// target proves little, so the targets take turns by commit instead.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/program_launch.h"

namespace {

const std::filesystem::path Root =
    std::filesystem::path(QUORIN_TEST_DATA_DIR).parent_path().parent_path().parent_path();

struct Plan {
    std::vector<std::string> targets;
    std::string commitLine;  // empty when every target runs
    int seconds = 0;
    int parallel = 0;
};

std::vector<std::string> AllTargets() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Root / "fuzz")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("fuzz_") && name.ends_with(".cpp"))
            names.insert(name.substr(0, name.size() - 4));
    }
    return {names.begin(), names.end()};
}

Plan PlanFor(int jobs, int budget, const std::string& commit) {
    std::vector<std::string> arguments = {"QUORIN_JOBS=" + std::to_string(jobs)};
    if (!commit.empty()) arguments.push_back("QUORIN_FUZZ_COMMIT=" + commit);
    for (const std::string& word :
         {std::string("bash"), (Root / "scripts" / "fuzz.sh").string(), std::string("--plan"),
          std::string("--total"), std::to_string(budget)})
        arguments.push_back(word);
    const quorin::core::ProgramRun run = quorin::core::RunProgram("env", arguments, 1 << 16);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Plan plan;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": fuzz_");
        if (line.starts_with("fuzz: commit ") && colon != std::string::npos) {
            plan.commitLine = line.substr(0, colon);
            std::istringstream words(line.substr(colon + 2));
            for (std::string word; words >> word;) plan.targets.push_back(word);
        } else if (std::sscanf(line.c_str(), "fuzz: %*d alvos, %ds cada, %d por vez", &plan.seconds,
                               &plan.parallel) != 2) {
            ADD_FAILURE() << "linha inesperada: " << line;
        }
    }
    if (plan.commitLine.empty()) plan.targets = AllTargets();
    return plan;
}

TEST(FuzzPlanTest, EachCommitFuzzesAGroupLongEnoughAndTheGroupsCoverEveryTarget) {
    const std::vector<std::string> all = AllTargets();
    ASSERT_GT(all.size(), 20u);
    for (const int jobs : {2, 3, 8}) {
        SCOPED_TRACE(jobs);
        std::set<std::string> covered;
        std::set<std::string> lines;
        // The commit's first eight hex digits pick the group, modulo the count;
        // two cores with three rounds of two make the most groups.
        const int groups = static_cast<int>((all.size() + 5) / 6);
        for (int group = 0; group < groups; ++group) {
            char commit[41];
            std::snprintf(commit, sizeof commit, "%08x%032d", group, 0);
            const Plan plan = PlanFor(jobs, 60, commit);
            EXPECT_EQ(plan.parallel, jobs);
            ASSERT_GE(plan.seconds, 20);
            EXPECT_LE(plan.seconds, 30);
            // Every round is full: the last group wraps round instead of running short.
            EXPECT_EQ(plan.targets.size(), static_cast<std::size_t>(60 / plan.seconds * jobs));
            EXPECT_LT(plan.targets.size(), all.size());
            covered.insert(plan.targets.begin(), plan.targets.end());
            lines.insert(plan.commitLine);
            // A rerun of the same commit fuzzes the same targets.
            if (group == 5) EXPECT_EQ(PlanFor(jobs, 60, commit).targets, plan.targets);
        }
        EXPECT_EQ(std::vector<std::string>(covered.begin(), covered.end()), all);
        EXPECT_GT(lines.size(), 1u);
    }
}

TEST(FuzzPlanTest, ABudgetThatHoldsEveryTargetRunsThemAll) {
    const Plan plan = PlanFor(8, 600, "");
    EXPECT_EQ(plan.commitLine, "");
    const std::size_t rounds = (AllTargets().size() + 7) / 8;
    EXPECT_EQ(plan.seconds, static_cast<int>(600 / rounds));
    // Without a commit to go by (a copy outside git) the first group runs.
    const Plan first = PlanFor(2, 60, "nenhum");
    ASSERT_FALSE(first.targets.empty());
    EXPECT_EQ(first.targets.front(), AllTargets().front());
}

}  // namespace
