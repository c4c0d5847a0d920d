// The game built-ins and the built-in variables are registered under their fixed names, in their
// fixed order: compiled code reaches both by position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/builtins/game_builtins.h"

namespace {

const std::vector<std::string> kFunctions = {
    "move_random", "place_free", "place_empty", "place_meeting", "place_snapped", "move_snap",
    "move_towards_point", "move_contact_solid", "move_contact_all", "move_outside_solid", "move_outside_all",
    "move_and_collide", "move_bounce_solid", "move_bounce_all", "move_wrap", "motion_set", "motion_add",
    "distance_to_point", "distance_to_object", "path_start", "path_end", "mp_linear_step", "mp_linear_path",
    "mp_linear_step_object", "mp_linear_path_object", "mp_potential_settings", "mp_potential_step",
    "mp_potential_path", "mp_potential_step_object", "mp_potential_path_object", "mp_grid_create",
    "mp_grid_destroy", "mp_grid_clear_all", "mp_grid_clear_cell", "mp_grid_clear_rectangle", "mp_grid_add_cell",
    "mp_grid_get_cell", "mp_grid_add_rectangle", "mp_grid_add_instances", "mp_grid_path", "mp_grid_draw",
    "mp_grid_to_ds_grid", "collision_point", "collision_point_list", "collision_rectangle",
    "collision_rectangle_list", "collision_circle", "collision_circle_list", "collision_ellipse",
    "collision_ellipse_list", "collision_line", "collision_line_list", "instance_find", "instance_exists",
    "instance_number", "instance_position", "instance_position_list", "instance_nearest", "instance_furthest",
    "instance_place", "instance_place_list", "instance_create_depth", "instance_create_layer", "instance_copy",
    "instance_change", "instance_destroy", "position_empty", "position_meeting", "position_destroy",
    "position_change", "instance_id_get", "instance_deactivate_all", "instance_deactivate_object",
    "instance_deactivate_region", "instance_activate_all", "instance_activate_object", "instance_activate_region",
    "room_goto", "room_goto_previous", "room_goto_next", "room_previous", "room_next", "room_restart", "game_end",
    "game_restart", "game_load", "game_save", "game_save_buffer", "game_load_buffer", "transition_define",
    "transition_exists", "sleep", "scheduler_resolution_set", "scheduler_resolution_get", "point_in_rectangle",
    "point_in_triangle", "point_in_circle", "rectangle_in_rectangle", "rectangle_in_triangle",
    "rectangle_in_circle"};

const std::vector<std::string> kInstanceVariables = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid", "visible",
    "managed", "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
    "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
    "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed",
    "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed", "path_scale",
    "path_orientation", "path_endaction", "timeline_index", "timeline_position", "timeline_speed",
    "timeline_running", "timeline_loop", "async_load", "event_data", "iap_data", "phy_rotation", "phy_position_x",
    "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
    "phy_speed_y", "phy_angular_damping", "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active",
    "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic",
    "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points", "phy_collision_x",
    "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled",
    "layer", "in_sequence", "sequence_instance", "drawn_by_sequence"};

const std::vector<std::string> kGlobalVariables = {
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined",
    "NaN", "infinity", "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives",
    "health", "game_id", "game_display_name", "game_project_name", "game_save_id", "working_directory",
    "temp_directory", "program_directory", "instance_count", "instance_id", "room_width", "room_height",
    "room_caption", "room_speed", "room_persistent", "background_color", "background_showcolor",
    "background_colour", "background_showcolour", "background_visible", "background_foreground",
    "background_index", "background_x", "background_y", "background_width", "background_height",
    "background_htiled", "background_vtiled", "background_xscale", "background_yscale", "background_hspeed",
    "background_vspeed", "background_blend", "background_alpha", "view_enabled", "view_current", "view_visible",
    "view_xview", "view_yview", "view_wview", "view_hview", "view_xport", "view_yport", "view_wport", "view_hport",
    "view_angle", "view_hborder", "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_surface_id",
    "view_camera", "mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
    "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health",
    "caption_score", "caption_lives", "caption_health", "fps", "fps_real", "current_time", "current_year",
    "current_month", "current_day", "current_weekday", "current_hour", "current_minute", "current_second",
    "event_type", "event_number", "event_object", "event_action", "error_occurred", "error_last",
    "application_surface", "font_texture_page_size", "audio_bus_main", "os_type", "os_device", "os_version",
    "os_browser", "browser_width", "browser_height", "rollback_current_frame", "rollback_confirmed_frame",
    "rollback_event_id", "rollback_event_param", "rollback_game_running", "rollback_api_server"};

TEST(GameRegistration, FunctionsInTableOrder) {
  Function_Free();
  RegisterGameFunctions();
  ASSERT_EQ(Function_Count(), static_cast<int32_t>(kFunctions.size()));
  for (size_t i = 0; i < kFunctions.size(); ++i) {
    const BuiltinFunctionEntry* e = Function_GetEntry(static_cast<int32_t>(i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(kFunctions[i], e->name) << "index " << i;
    EXPECT_NE(e->function, nullptr) << kFunctions[i];
  }
  // Counts that differ from what the built-in reads.
  EXPECT_EQ(Function_GetEntry(Function_FindBuiltIn("place_empty"))->argumentCount, 2);
  EXPECT_EQ(Function_GetEntry(Function_FindBuiltIn("instance_position_list"))->argumentCount, 4);
  EXPECT_EQ(Function_GetEntry(Function_FindBuiltIn("move_and_collide"))->argumentCount, 5);
  EXPECT_EQ(Function_GetEntry(Function_FindBuiltIn("game_end"))->argumentCount, -1);
  Function_Free();
}

TEST(GameRegistration, VariablesInRegistryOrder) {
  Variable_BuiltIn_Init();
  ASSERT_EQ(Variable_BuiltInBoundary(), static_cast<int32_t>(kInstanceVariables.size()));
  ASSERT_EQ(Variable_BuiltInCount(), 222);
  std::vector<std::string> all = kInstanceVariables;
  all.insert(all.end(), kGlobalVariables.begin(), kGlobalVariables.end());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], Variable_BuiltInName(static_cast<int32_t>(i))) << i;
  // Writable exactly where a setter exists.
  EXPECT_TRUE(Variable_BuiltInSettable(Variable_FindBuiltIn("x")));
  EXPECT_FALSE(Variable_BuiltInSettable(Variable_FindBuiltIn("id")));
  EXPECT_FALSE(Variable_BuiltInSettable(Variable_FindBuiltIn("path_index")));
  EXPECT_TRUE(Variable_BuiltInSettable(Variable_FindBuiltIn("transition_steps")));
  EXPECT_FALSE(Variable_BuiltInSettable(Variable_FindBuiltIn("os_type")));
  EXPECT_FALSE(Variable_BuiltInSettable(Variable_FindBuiltIn("rollback_api_server")));
  Variable_BuiltInRegistry_Free();
}

}  // namespace
