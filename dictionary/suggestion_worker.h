// Suggestions off the caller's thread: a worker thread that opens the suggester at its first
// request and answers requests in order. A window queues a request for the word under the
// cursor and cancels it when the user moves on; a cancelled request never calls back and
// leaves nothing behind. The callback runs on the worker thread: a Qt window posts the
// result to its own thread (QMetaObject::invokeMethod with Qt::QueuedConnection) and
// compares the ticket with the one it is waiting for.
#pragma once

#include "suggester.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rivavez::dictionary {

class SuggestionWorker {
public:
    // `error` is empty on success; it holds the failure's text when the dictionary could not
    // be opened (every request then fails with it).
    using Done = std::function<void(uint64_t ticket, std::vector<std::string> suggestions, std::string error)>;
    using Opener = std::function<std::unique_ptr<Suggester>()>;

    // Opens Suggester::open(folder, frequencyFile) on the worker thread.
    SuggestionWorker(std::string folder, std::string frequencyFile);
    explicit SuggestionWorker(Opener opener);
    // Cancels what is pending or running and joins the thread.
    ~SuggestionWorker();
    SuggestionWorker(const SuggestionWorker &) = delete;
    SuggestionWorker &operator=(const SuggestionWorker &) = delete;

    // Queues a request; the ticket names it in the callback and in cancel().
    uint64_t request(std::string word, size_t n, Done done);
    // Drops a pending request or stops a running one; its callback is not called.
    void cancel(uint64_t ticket);
    void cancelAll();
    // A word the user added (already written to the word files): a candidate from now on.
    void addWord(std::string word);

private:
    struct Request {
        uint64_t ticket;
        std::string word;
        size_t n;
        Done done;
    };
    void loop();

    Opener opener_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    std::vector<std::string> added_;
    uint64_t nextTicket_ = 1;
    uint64_t running_ = 0;
    std::atomic<bool> cancelRunning_{false};
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace rivavez::dictionary
