// ds_stack and ds_queue: order of values, empty containers, the queue's compaction, slots
// vacated by taking values out, copies and the errors of the built-ins.
#include "engine/lib/ds_stack_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;

class DsStackQueue : public DsFixture {
 protected:
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static CDS_Stack* StackAt(double i) {
    return static_cast<CDS_Stack*>(DsTable_Get(Ds_GetTable(DS_KIND_STACK), static_cast<int32_t>(i)));
  }
  static CDS_Queue* QueueAt(double i) {
    return static_cast<CDS_Queue*>(DsTable_Get(Ds_GetTable(DS_KIND_QUEUE), static_cast<int32_t>(i)));
  }
  // Takes values out until the container answers undefined.
  static std::vector<double> Drain(const char* take, double index) {
    std::vector<double> out;
    for (;;) {
      RValue r = Call(take, {Num(index)});
      if (r.kind == RVK_UNDEFINED) return out;
      EXPECT_EQ(r.kind, RVK_NUMBER);
      out.push_back(r.val);
      RValueDestroy(&r);
      if (out.size() > 1000) return out;
    }
  }
};

TEST_F(DsStackQueue, StackPopsTheLastPushedFirst) {
  const double s = Real("ds_stack_create", {});
  Do("ds_stack_push", {Num(s), Num(1), Num(2), Num(3)});
  EXPECT_EQ(Real("ds_stack_top", {Num(s)}), 3.0);
  EXPECT_EQ(Real("ds_stack_size", {Num(s)}), 3.0);
  EXPECT_EQ(Drain("ds_stack_pop", s), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(KindOf("ds_stack_top", {Num(s)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_stack_empty", {Num(s)}), RVK_NUMBER) << "a real, not a bool";
  EXPECT_EQ(Real("ds_stack_empty", {Num(s)}), 1.0);
}

TEST_F(DsStackQueue, QueueDequeuesTheOldestFirst) {
  const double q = Real("ds_queue_create", {});
  Do("ds_queue_enqueue", {Num(q), Num(1), Num(2), Num(3)});
  EXPECT_EQ(Real("ds_queue_head", {Num(q)}), 1.0);
  EXPECT_EQ(Real("ds_queue_tail", {Num(q)}), 3.0);
  EXPECT_EQ(Real("ds_queue_empty", {Num(q)}), 0.0);
  EXPECT_EQ(Drain("ds_queue_dequeue", q), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(KindOf("ds_queue_head", {Num(q)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_queue_tail", {Num(q)}), RVK_UNDEFINED);
  EXPECT_EQ(Real("ds_queue_empty", {Num(q)}), 1.0);
}

TEST_F(DsStackQueue, QueueCompactsOnceTheHeadPassesHalfTheTail) {
  const double q = Real("ds_queue_create", {});
  for (int i = 1; i <= 100; ++i) Do("ds_queue_enqueue", {Num(q), Num(i)});
  CDS_Queue* queue = QueueAt(q);
  for (int i = 1; i <= 60; ++i) {
    EXPECT_EQ(Real("ds_queue_dequeue", {Num(q)}), i);
    if (i <= 16) {
      EXPECT_EQ(queue->head, i) << "no move while the head is at most 16";
    }
  }
  EXPECT_EQ(Real("ds_queue_size", {Num(q)}), 40.0);
  EXPECT_EQ(Real("ds_queue_head", {Num(q)}), 61.0);
  EXPECT_EQ(Real("ds_queue_tail", {Num(q)}), 100.0);
  EXPECT_EQ(queue->head, 9) << "compacted at the 51st dequeue";
  EXPECT_EQ(queue->tail, 49);
  EXPECT_EQ(queue->capacity, 112) << "storage is not shrunk";
  for (int32_t i = 0; i < queue->capacity; ++i) {
    if (i >= queue->head && i < queue->tail) continue;
    EXPECT_EQ(queue->items[i].kind, RVK_NUMBER) << i;
    EXPECT_EQ(queue->items[i].v64, 0) << "slot " << i << " no longer belongs to the queue";
  }
  std::vector<double> rest = Drain("ds_queue_dequeue", q);
  ASSERT_EQ(rest.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(rest[i], 61 + i);
}

TEST_F(DsStackQueue, EnqueueWithOnlyTheQueueIsQuietPushRaises) {
  const double q = Real("ds_queue_create", {});
  const double s = Real("ds_stack_create", {});
  EXPECT_EQ(RaisedBy("ds_queue_enqueue", {Num(q)}), "");
  EXPECT_EQ(RaisedBy("ds_stack_push", {Num(s)}), kMissing);
  EXPECT_EQ(Real("ds_queue_size", {Num(q)}), 0.0);
  EXPECT_EQ(Real("ds_stack_size", {Num(s)}), 0.0);
}

// Taken values belong to the caller: their slots must not keep (or release again) the
// string a copy or the clean-up would otherwise meet.
TEST_F(DsStackQueue, CopiesAfterTakingValuesOutShareNothingGivenAway) {
  const double s = Real("ds_stack_create", {});
  const double q = Real("ds_queue_create", {});
  for (int i = 0; i < 20; ++i) {
    const std::string text = "value " + std::to_string(i);
    RValue v = Make(RVK_UNDEFINED);
    RValueSetString(&v, text.c_str());
    Do("ds_stack_push", {Num(s), v});
    Do("ds_queue_enqueue", {Num(q), v});
    RValueDestroy(&v);
  }
  for (int i = 0; i < 18; ++i) {
    RValue popped = Call("ds_stack_pop", {Num(s)});
    RValue dequeued = Call("ds_queue_dequeue", {Num(q)});
    RValueDestroy(&popped);  // the last reference to those strings goes here
    RValueDestroy(&dequeued);
  }
  const double s2 = Real("ds_stack_create", {});
  const double q2 = Real("ds_queue_create", {});
  Do("ds_stack_copy", {Num(s2), Num(s)});
  Do("ds_queue_copy", {Num(q2), Num(q)});
  EXPECT_EQ(Real("ds_stack_size", {Num(s2)}), 2.0);
  EXPECT_EQ(Real("ds_queue_size", {Num(q2)}), 2.0);
  RValue top = Call("ds_stack_top", {Num(s2)});
  RValue head = Call("ds_queue_head", {Num(q2)});
  EXPECT_STREQ(top.pRefString->text, "value 1");
  EXPECT_STREQ(head.pRefString->text, "value 18");
  EXPECT_EQ(top.pRefString->referenceCount, 3) << "the stack, its copy and this result";
  RValueDestroy(&top);
  RValueDestroy(&head);
  Do("ds_stack_destroy", {Num(s)});
  Do("ds_queue_destroy", {Num(q)});
}

TEST_F(DsStackQueue, PartlyDrainedQueueCopiesInOrder) {
  const double q = Real("ds_queue_create", {});
  for (int i = 1; i <= 30; ++i) Do("ds_queue_enqueue", {Num(q), Num(i)});
  for (int i = 0; i < 20; ++i) Do("ds_queue_dequeue", {Num(q)});
  const double copy = Real("ds_queue_create", {});
  Do("ds_queue_enqueue", {Num(copy), Num(-1)});
  Do("ds_queue_copy", {Num(copy), Num(q)});
  std::vector<double> expected;
  for (int i = 21; i <= 30; ++i) expected.push_back(i);
  EXPECT_EQ(Drain("ds_queue_dequeue", copy), expected);
  EXPECT_EQ(Drain("ds_queue_dequeue", q), expected) << "the source is untouched";
}

TEST_F(DsStackQueue, CopyOntoItselfChangesNothing) {
  const double s = Real("ds_stack_create", {});
  const double q = Real("ds_queue_create", {});
  Do("ds_stack_push", {Num(s), Num(1), Num(2)});
  Do("ds_queue_enqueue", {Num(q), Num(1), Num(2)});
  Do("ds_stack_copy", {Num(s), Num(s)});
  Do("ds_queue_copy", {Num(q), Num(q)});
  EXPECT_EQ(Drain("ds_stack_pop", s), (std::vector<double>{2, 1}));
  EXPECT_EQ(Drain("ds_queue_dequeue", q), (std::vector<double>{1, 2}));
}

TEST_F(DsStackQueue, GrowthAddsSixteenSlotsAndClearFreesThem) {
  const double s = Real("ds_stack_create", {});
  const double q = Real("ds_queue_create", {});
  for (int i = 0; i < 17; ++i) {
    Do("ds_stack_push", {Num(s), Num(i)});
    Do("ds_queue_enqueue", {Num(q), Num(i)});
  }
  EXPECT_EQ(StackAt(s)->capacity, 32);
  EXPECT_EQ(QueueAt(q)->capacity, 32);
  Do("ds_stack_clear", {Num(s)});
  Do("ds_queue_clear", {Num(q)});
  EXPECT_EQ(StackAt(s)->capacity, 0);
  EXPECT_EQ(QueueAt(q)->capacity, 0);
  EXPECT_EQ(QueueAt(q)->head, 0);
  EXPECT_EQ(Real("ds_queue_size", {Num(q)}), 0.0);
  Do("ds_queue_enqueue", {Num(q), Num(5)});
  EXPECT_EQ(Real("ds_queue_head", {Num(q)}), 5.0);
}

struct MissingRow {
  const char* name;
  int extraArgs;
};

const MissingRow kMissingRows[] = {
    {"ds_stack_clear", 0}, {"ds_stack_copy", 1},    {"ds_stack_size", 0},     {"ds_stack_empty", 0},
    {"ds_stack_push", 1},  {"ds_stack_pop", 0},     {"ds_stack_top", 0},      {"ds_stack_destroy", 0},
    {"ds_queue_clear", 0}, {"ds_queue_copy", 1},    {"ds_queue_size", 0},     {"ds_queue_empty", 0},
    {"ds_queue_enqueue", 1}, {"ds_queue_dequeue", 0}, {"ds_queue_head", 0},   {"ds_queue_tail", 0},
    {"ds_queue_destroy", 0},
};

TEST_F(DsStackQueue, EveryBuiltInRaisesForAMissingContainerAndAnswersUndefined) {
  Real("ds_stack_create", {});
  Real("ds_queue_create", {});
  for (const MissingRow& row : kMissingRows) {
    for (double index : {-1.0, 1.0, 50.0}) {
      std::vector<RValue> args{Num(index)};
      for (int i = 0; i < row.extraArgs; ++i) args.push_back(Num(0));
      EXPECT_EQ(RaisedBy(row.name, args), kMissing) << row.name << " " << index;
      RValue r = Make(RVK_UNDEFINED);
      EXPECT_TRUE(testvalues::ReportedQuietly([&] { r = Call(row.name, args); }));
      EXPECT_EQ(r.kind, RVK_UNDEFINED) << row.name;
      RValueDestroy(&r);
    }
  }
  EXPECT_EQ(RaisedBy("ds_stack_copy", {Num(0), Num(3)}), kMissing) << "a missing source";
  EXPECT_EQ(RaisedBy("ds_queue_copy", {Num(0), Num(3)}), kMissing);
}

}  // namespace
