// Container built-ins: the registered entries, their order and argument counts.
#include "engine/lib/ds_builtins.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/builtins.h"
#include "tests/lib/ds_call.h"

namespace {

struct Expected {
  const char* name;
  int32_t count;
};

// In table order: all 136 of them.
const Expected kExpected[] = {
    {"ds_set_precision", 1}, {"ds_exists", 2},
    {"ds_stack_create", 0}, {"ds_stack_destroy", 1}, {"ds_stack_clear", 1}, {"ds_stack_copy", 2},
    {"ds_stack_size", 1}, {"ds_stack_empty", 1}, {"ds_stack_push", -1}, {"ds_stack_pop", 1},
    {"ds_stack_top", 1}, {"ds_stack_write", 1}, {"ds_stack_read", 2},
    {"ds_queue_create", 0}, {"ds_queue_destroy", 1}, {"ds_queue_clear", 1}, {"ds_queue_copy", 2},
    {"ds_queue_size", 1}, {"ds_queue_empty", 1}, {"ds_queue_enqueue", -1}, {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1}, {"ds_queue_tail", 1}, {"ds_queue_write", 1}, {"ds_queue_read", 2},
    {"ds_list_create", 0}, {"ds_list_destroy", 1}, {"ds_list_clear", 1}, {"ds_list_copy", 2},
    {"ds_list_size", 1}, {"ds_list_empty", 1}, {"ds_list_add", -1}, {"ds_list_insert", 3},
    {"ds_list_replace", 3}, {"ds_list_delete", 2}, {"ds_list_find_index", 2},
    {"ds_list_find_value", 2}, {"ds_list_is_map", 2}, {"ds_list_is_list", 2},
    {"ds_list_mark_as_list", 2}, {"ds_list_mark_as_map", 2}, {"ds_list_sort", 2},
    {"ds_list_shuffle", 1}, {"ds_list_write", 1}, {"ds_list_read", 2}, {"ds_list_set", 3}, {"ds_list_set_post", 3}, {"ds_list_set_pre", 3},
    {"ds_map_create", 0}, {"ds_map_destroy", 1}, {"ds_map_clear", 1}, {"ds_map_copy", 2},
    {"ds_map_size", 1}, {"ds_map_empty", 1}, {"ds_map_add", 3}, {"ds_map_set", 3},
    {"ds_map_set_pre", 3}, {"ds_map_set_post", 3}, {"ds_map_add_list", 3}, {"ds_map_add_map", 3},
    {"ds_map_replace", 3}, {"ds_map_replace_list", 3}, {"ds_map_replace_map", 3},
    {"ds_map_delete", 2}, {"ds_map_exists", 2}, {"ds_map_keys_to_array", -1},
    {"ds_map_values_to_array", -1}, {"ds_map_find_value", 2}, {"ds_map_is_map", 2},
    {"ds_map_is_list", 2}, {"ds_map_find_previous", 2}, {"ds_map_find_next", 2},
    {"ds_map_find_first", 1}, {"ds_map_find_last", 1}, {"ds_map_write", 1}, {"ds_map_read", 2},
    {"ds_map_secure_save", 2}, {"ds_map_secure_load", 1}, {"ds_map_secure_load_buffer", 1},
    {"ds_map_secure_save_buffer", 2},
    {"ds_priority_create", 0}, {"ds_priority_destroy", 1}, {"ds_priority_clear", 1},
    {"ds_priority_copy", 2}, {"ds_priority_size", 1}, {"ds_priority_empty", 1},
    {"ds_priority_add", 3}, {"ds_priority_change_priority", 3}, {"ds_priority_find_priority", 2},
    {"ds_priority_delete_value", 2}, {"ds_priority_delete_min", 1}, {"ds_priority_find_min", 1},
    {"ds_priority_delete_max", 1}, {"ds_priority_find_max", 1}, {"ds_priority_write", 1},
    {"ds_priority_read", 2},
    {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2}, {"ds_grid_resize", 3},
    {"ds_grid_width", 1}, {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_set", 4},
    {"ds_grid_set_pre", 4}, {"ds_grid_set_post", 4}, {"ds_grid_add", 4}, {"ds_grid_multiply", 4},
    {"ds_grid_set_region", 6}, {"ds_grid_add_region", 6}, {"ds_grid_multiply_region", 6},
    {"ds_grid_set_disk", 5}, {"ds_grid_add_disk", 5}, {"ds_grid_multiply_disk", 5},
    {"ds_grid_set_grid_region", 8}, {"ds_grid_add_grid_region", 8}, {"ds_grid_multiply_grid_region", 8},
    {"ds_grid_get", 3}, {"ds_grid_get_sum", 5}, {"ds_grid_get_max", 5}, {"ds_grid_get_min", 5},
    {"ds_grid_get_mean", 5}, {"ds_grid_get_disk_sum", 4}, {"ds_grid_get_disk_max", 4},
    {"ds_grid_get_disk_min", 4}, {"ds_grid_get_disk_mean", 4}, {"ds_grid_value_exists", 6},
    {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6}, {"ds_grid_value_disk_exists", 5},
    {"ds_grid_value_disk_x", 5}, {"ds_grid_value_disk_y", 5}, {"ds_grid_shuffle", 1},
    {"ds_grid_write", 1}, {"ds_grid_read", 2}, {"ds_grid_sort", 3},
};

TEST(DsBuiltins, EntriesInOrderWithTheirCounts) {
  dstest::EnsureRegistered();
  const int32_t first = Function_FindBuiltIn("ds_set_precision");
  ASSERT_GE(first, 0);
  const int32_t n = static_cast<int32_t>(sizeof kExpected / sizeof kExpected[0]);
  for (int32_t i = 0; i < n; ++i) {
    const BuiltinFunctionEntry* e = Function_GetEntry(first + i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, kExpected[i].name) << "position " << i;
    EXPECT_EQ(e->argumentCount, kExpected[i].count) << kExpected[i].name;
    EXPECT_NE(e->function, nullptr) << kExpected[i].name;
  }
  EXPECT_EQ(n, 136);
  const BuiltinFunctionEntry* after = Function_GetEntry(first + n);
  EXPECT_TRUE(!after || std::strncmp(after->name, "ds_", 3) != 0) << "nothing registered past the table";
}

TEST(DsBuiltins, MisuseNamesTheBuiltIn) {
  EXPECT_EQ(dstest::RaisedBy("ds_list_insert", {dstest::Num(0)}), "ds_list_insert() - wrong number of arguments");
  EXPECT_EQ(dstest::RaisedBy("ds_exists", {dstest::Make(RVK_UNDEFINED), dstest::Num(2)}),
            "ds_exists argument 1 incorrect type (undefined) expecting a Number (KXGI32)");
}

}  // namespace
