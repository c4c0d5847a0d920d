// A native extension for the tests: functions of every signature family the runner calls, a
// "RegisterCallbacks" export, and an entry point that notes what it read through the table.
// The tests read the notes back through ext_note_* after opening this library themselves.
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/core/rvalue.h"
#include "engine/runner/extensions/runner_interface.h"

class CInstance;

namespace {

KXRunnerInterface g_Table;  // the entry point keeps its own copy
size_t g_TableSize = 0;
int g_EntryCalls = 0;
bool g_Slot31Null = false;
char g_Greeting[64];
double g_Volume = -1;
void* g_Callbacks[4];
int g_CallbackCalls = 0;
// What the last (text, real) call received.
bool g_TextWasNull = false;
double g_RealSeen = -1;
char g_TextSeen[64];
int g_Calls = 0;
char g_TextResult[128];

}  // namespace

void KXExtensionInitialise(const KXRunnerInterface* table, size_t size) {
  ++g_EntryCalls;
  g_TableSize = size;
  std::memcpy(&g_Table, table, sizeof g_Table);
  g_Slot31Null = table->empty31 == nullptr;
  std::snprintf(g_Greeting, sizeof g_Greeting, "%s", table->optionText("VnExt", "greeting"));
  g_Volume = table->optionReal("VnExt", "volume");
}

// The built-in signature: the script values as they are.
void ext_builtin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  (void)self;
  (void)other;
  ++g_Calls;
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += g_Table.argReal ? g_Table.argReal(args, i) : 0.0;
  result.val = 1000.0 * argc + sum;
  result.kind = RVK_NUMBER;
}

extern "C" {

double ext_text_real(const char* text, double real) {
  ++g_Calls;
  g_TextWasNull = text == nullptr;
  std::snprintf(g_TextSeen, sizeof g_TextSeen, "%s", text ? text : "");
  g_RealSeen = real;
  return (text ? static_cast<double>(std::strlen(text)) : 0.0) * 100.0 + real;
}

const char* ext_text_result(const char* text, double real) {
  ++g_Calls;
  std::snprintf(g_TextResult, sizeof g_TextResult, "%s:%g", text ? text : "(null)", real);
  return g_TextResult;
}

const char* ext_null_text() {
  ++g_Calls;
  return nullptr;
}

// Texts and reals interleaved: each must arrive in its own register family.
double ext_mixed4(double a, const char* b, double c, const char* d) {
  ++g_Calls;
  return a * 1000.0 + c * 10.0 + static_cast<double>(std::strlen(b ? b : "")) +
         static_cast<double>(std::strlen(d ? d : "")) * 0.5;
}

// Sixteen reals, weighted by place, so any reordering shows.
double ext_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                 double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  ++g_Calls;
  const double v[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  double sum = 0;
  for (int i = 0; i < 16; ++i) sum += v[i] * (i + 1);
  return sum;
}

void ext_RegisterCallbacks(void* a, void* b, void* c, void* d) {
  ++g_CallbackCalls;
  g_Callbacks[0] = a;
  g_Callbacks[1] = b;
  g_Callbacks[2] = c;
  g_Callbacks[3] = d;
}

// Queues an asynchronous event from a thread of the extension's own, through the table.
double ext_event_from_thread(double subtype) {
  ++g_Calls;
  std::thread worker([subtype] {
    const int32_t map = g_Table.mapCreate(1, "source", 0.0, "worker");
    g_Table.mapAddReal(map, "value", 42.0);
    g_Table.asyncEvent(map, static_cast<int32_t>(subtype));
  });
  worker.join();
  return 1.0;
}

void PreGraphicsInitialisation(const char* argument) {
  std::snprintf(g_TextSeen, sizeof g_TextSeen, "pre:%s", argument ? argument : "");
}

// The notes, for the tests.
int ext_note_entry_calls() { return g_EntryCalls; }
size_t ext_note_table_size() { return g_TableSize; }
bool ext_note_slot31_null() { return g_Slot31Null; }
const char* ext_note_greeting() { return g_Greeting; }
double ext_note_volume() { return g_Volume; }
int ext_note_callback_calls() { return g_CallbackCalls; }
void* ext_note_callback(int i) { return g_Callbacks[i]; }
bool ext_note_text_was_null() { return g_TextWasNull; }
double ext_note_real() { return g_RealSeen; }
const char* ext_note_text() { return g_TextSeen; }
int ext_note_calls() { return g_Calls; }
const KXRunnerInterface* ext_note_table() { return &g_Table; }

}  // extern "C"
