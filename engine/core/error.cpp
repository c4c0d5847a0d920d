// Error_Raise and KXTSLException: raising a runtime error through the dispatcher.
#include "engine/core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/var_names.h"
#include "engine/core/runtime_error.h"

bool g_ErrorsSuppressed = false;
bool g_ErrorOccurred = false;
ErrorRaiseMode g_ErrorRaiseMode = ERROR_RAISE_TEXT;

namespace {

const char* TextOf(const RValue* v) {
  return RValueKindOf(v) == RVK_STRING && v->pRefString ? v->pRefString->text : nullptr;
}

// Formats into text (ERROR_TEXT_MAX bytes) cut at a character boundary.
void FormatCut(char* text, const char* format, va_list args) {
  char wide[ERROR_TEXT_MAX + 4];  // sees the byte after the limit
  const int n = std::vsnprintf(wide, sizeof wide, format, args);
  size_t keep = n > 0 ? Error_CutLength(wide, ERROR_TEXT_MAX - 1) : 0;
  std::memcpy(text, wide, keep);
  text[keep] = '\0';
}

}  // namespace

KXTSLException::KXTSLException(const RValue* thrown) { RValueCopyConstruct(&value, thrown); }

KXTSLException::KXTSLException(const KXTSLException& other) {
  RValueCopyConstruct(&value, &other.value);
}

KXTSLException& KXTSLException::operator=(const KXTSLException& other) {
  RValueAssign(&value, &other.value);
  return *this;
}

KXTSLException::~KXTSLException() { RValueDestroy(&value); }

const char* KXTSLException::Message() const {
  if (const char* text = TextOf(&value)) return text;
  if (RValueKindOf(&value) != RVK_STRUCT || !value.pObj) return nullptr;
  KXObjectBase* o = value.pObj;
  const int32_t id = VarName_Find("message");
  if (id < 0) return nullptr;
  const RValue* m = o->slots && id < o->slotCount ? &o->slots[id] : o->FindHashedVariable(id);
  return m ? TextOf(m) : nullptr;
}

size_t Error_CutLength(const char* text, size_t limit) {
  const size_t length = strnlen(text, limit + 1);
  if (length <= limit) return length;
  size_t keep = limit;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

void Error_Raise(const char* format, ...) {
  if (g_ErrorsSuppressed) {
    g_ErrorOccurred = true;
    return;
  }
  char text[ERROR_TEXT_MAX];
  va_list args;
  va_start(args, format);
  FormatCut(text, format, args);
  va_end(args);
  ShowRuntimeError(text, true, false);
}

int Error_RaiseCallback(const char* format, ...) {
  if (g_ErrorsSuppressed) {
    g_ErrorOccurred = true;
    return 0;
  }
  char text[ERROR_TEXT_MAX];
  va_list args;
  va_start(args, format);
  FormatCut(text, format, args);
  va_end(args);
  ShowRuntimeError(text, true, false);
  return 0;
}
