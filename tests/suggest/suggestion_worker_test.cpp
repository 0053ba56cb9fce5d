// Suggestions off the caller's thread: answers arrive for live requests only.
#include "dictionary/suggestion_worker.h"
#include "engine/cp1251.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>

using namespace rivavez;
using namespace std::chrono_literals;
using rivavez::test::cp;

namespace {

// Records every answer; waits for a given number of them.
struct Answers {
    std::mutex mutex;
    std::condition_variable cv;
    // Keyed by ticket, so a second answer for the same ticket would replace the first instead of
    // raising the count that waitFor watches.
    std::map<uint64_t, std::vector<std::string>> got;
    // Holds only the latest answer's error: each callback overwrites it, with an empty string when
    // the answer carried none.
    std::string error;

    dictionary::SuggestionWorker::Done callback()
    {
        // The lambda captures this, so the Answers object must outlive every request that was
        // given this callback. The lock is needed because the callback runs on whatever thread
        // answers, while the test reads under the same mutex.
        return [this](uint64_t ticket, std::vector<std::string> s, std::string e) {
            std::lock_guard lock(mutex);
            got[ticket] = std::move(s);
            error = std::move(e);
            // Wakes waitFor, which checks the count again under the lock.
            cv.notify_all();
        };
    }
    bool waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked on each wake-up, so spurious wake-ups are harmless. After 10 s
        // it returns false, so a lost answer becomes a failed ASSERT instead of a hung test.
        return cv.wait_for(lock, 10s, [&] { return got.size() >= count; });
    }
};

} // namespace

TEST(SuggestionWorker, AnswersLiveRequestsAndDropsCancelledOnes)
{
    // The dictionary opens only when the test says so: requests queue up meanwhile.
    std::promise<void> release;
    // Shared so that the copy captured by the factory lambda waits on the same promise the test
    // sets later.
    std::shared_future<void> released = release.get_future().share();
    // The factory blocks until release is set. Until then the worker has no suggester, so the
    // three requests, both cancellations and addWord are all issued before any of them can be
    // served.
    dictionary::SuggestionWorker worker([released] {
        released.wait();
        return dictionary::Suggester::fromWords(cp("собака\nкорова\n"));
    });
    Answers answers;
    const uint64_t dropped = worker.request(cp("сабака"), 5, answers.callback());
    const uint64_t alsoDropped = worker.request(cp("карова"), 5, answers.callback());
    // The same word as alsoDropped but a separate ticket: cancellation goes by ticket, not by
    // word, so this one must still be answered.
    const uint64_t kept = worker.request(cp("карова"), 5, answers.callback());
    worker.cancel(dropped);
    worker.cancel(alsoDropped);
    // Issued before the dictionary exists. The later request for a close spelling expects this
    // word back, so the addition has to survive until the dictionary opens.
    worker.addWord(cp("ривавез"));
    release.set_value();
    // Only kept is still live at this point, so exactly one answer is expected.
    ASSERT_TRUE(answers.waitFor(1));
    const uint64_t added = worker.request(cp("ривавес"), 5, answers.callback());
    ASSERT_TRUE(answers.waitFor(2));
    // Reading under the mutex keeps a late callback from writing to the map while the checks run.
    std::lock_guard lock(answers.mutex);
    // Two entries, kept and added, prove that neither cancelled ticket was answered, including
    // alsoDropped, which is not checked on its own.
    EXPECT_EQ(answers.got.size(), 2u);
    EXPECT_EQ(answers.got[kept], std::vector<std::string>{cp("корова")});
    EXPECT_EQ(answers.got[added], std::vector<std::string>{cp("ривавез")});
    EXPECT_FALSE(answers.got.count(dropped));
    // Only the last answer's error is stored, so this checks the added request's answer.
    EXPECT_TRUE(answers.error.empty());
}

TEST(SuggestionWorker, CancelAllAndDestructionLeaveNothingBehind)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Answers answers;
    {
        dictionary::SuggestionWorker worker([released] {
            released.wait();
            return dictionary::Suggester::fromWords(cp("собака\n"));
        });
        // Each cancelAll drops every request made before it, so only the third request survives to
        // the release.
        worker.request(cp("сабака"), 5, answers.callback());
        worker.cancelAll();
        worker.request(cp("сабака"), 5, answers.callback()); // still pending when the worker goes
        worker.cancelAll();
        worker.request(cp("сабака"), 5, answers.callback());
        // Released inside the scope: the worker's destructor then runs while the third request may
        // still be queued or in progress.
        release.set_value();
    } // joins; the last request is answered or dropped, never half-done
    std::lock_guard lock(answers.mutex);
    // At most one answer, from the only request not cancelled; zero is allowed because destruction
    // may drop it.
    EXPECT_LE(answers.got.size(), 1u);
}

TEST(SuggestionWorker, AFolderThatCannotOpenAnswersWithTheError)
{
    // The folder does not exist, so opening the dictionary fails off the caller's thread, and the
    // failure has to come back through the request's callback.
    dictionary::SuggestionWorker worker("/nonexistent/folder/", "");
    Answers answers;
    worker.request(cp("сабака"), 5, answers.callback());
    ASSERT_TRUE(answers.waitFor(1));
    std::lock_guard lock(answers.mutex);
    // A failed open answers with no suggestions, and its error text names the folder that could
    // not be opened.
    EXPECT_TRUE(answers.got.begin()->second.empty());
    EXPECT_NE(answers.error.find("/nonexistent/folder/"), std::string::npos) << answers.error;
}
