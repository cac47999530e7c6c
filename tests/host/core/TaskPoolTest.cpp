#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/TaskPool.h"

namespace {

// Records the order of starts; the test finishes it by hand.
class ProbeTask : public GameCore::Task {
public:
    ProbeTask(int id, std::vector<int>& started) : id(id), started(started) {}
    void Start() override { started.push_back(id); }
    void Finish() { SetIsDone(true); }

private:
    int id;
    std::vector<int>& started;
};

}  // namespace

// Slots fill in ascending order from the queue; a freed slot takes the next task at the next
// update; an empty queue leaves finished slots empty.
TEST(TaskPool, FillsFreeSlotsInOrder) {
    std::vector<int> started;
    GameCore::TaskPool pool(4);
    std::vector<std::shared_ptr<ProbeTask>> tasks;
    for (int id = 0; id < 6; ++id) {
        tasks.push_back(std::make_shared<ProbeTask>(id, started));
        pool.AddTask(tasks.back());
    }
    EXPECT_TRUE(started.empty());

    pool.Update();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    pool.Update();
    EXPECT_EQ(started.size(), 4u);

    tasks[2]->Finish();
    pool.Update();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.RunningTask(2), tasks[4]);

    tasks[0]->Finish();
    tasks[1]->Finish();
    pool.Update();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(pool.RunningTask(0), tasks[5]);
    EXPECT_EQ(pool.RunningTask(1), nullptr);
    EXPECT_EQ(pool.QueuedCount(), 0u);

    // A finished task is dropped: the pool keeps no history of it.
    EXPECT_EQ(tasks[2].use_count(), 1);
}

// A task added during a frame starts in that frame's update at the earliest; null tasks are skipped.
TEST(TaskPool, LateAdditionsAndNullTasks) {
    std::vector<int> started;
    GameCore::TaskPool pool(1);
    pool.AddTask(nullptr);
    pool.Update();
    EXPECT_EQ(pool.RunningTask(0), nullptr);
    auto task = std::make_shared<ProbeTask>(7, started);
    pool.AddTask(task);
    pool.Update();
    EXPECT_EQ(started, (std::vector<int>{7}));
    EXPECT_EQ(pool.RunningTask(5), nullptr);
}
