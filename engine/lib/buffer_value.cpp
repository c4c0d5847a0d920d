// Buffer values: a script value as the bytes of a data type, and those bytes as a value again.
#include "engine/lib/buffer_value.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/ref_string.h"
#include "engine/lib/buffer.h"
#include "engine/lib/half_float.h"

namespace {

void Put(BufferBytes* out, const void* p, int64_t n) {
  memcpy(out->small, p, static_cast<size_t>(n));
  out->bytes = out->small;
  out->n = n;
}

void SetInt32(RValue* out, int32_t i) {
  out->v64 = 0;
  out->v32 = i;
  out->kind = RVK_INT32;
}

}  // namespace

bool Buffer_EncodeValue(int32_t type, const RValue* value, bool fillRules, BufferBytes* out) {
  if (!value) return false;
  // The value stands as argument 0: misuse is reported as a built-in's argument would be.
  switch (type) {
    case buffer_u8:
    case buffer_s8:
    case buffer_bool:
      out->small[0] = static_cast<uint8_t>(type == buffer_bool ? (Arg_GetBool(value, 0) ? 1 : 0)
                                                               : Arg_GetInt32(value, 0));
      out->bytes = out->small;
      out->n = 1;
      return true;
    case buffer_u16:
    case buffer_s16: {
      const bool unsignedRule = type == buffer_u16 && !fillRules;
      const uint16_t u = static_cast<uint16_t>(unsignedRule ? Arg_GetUInt32(value, 0)
                                                            : static_cast<uint32_t>(Arg_GetInt32(value, 0)));
      Put(out, &u, 2);
      return true;
    }
    case buffer_u32:
    case buffer_s32: {
      const bool unsignedRule = type == buffer_u32 && !fillRules;
      const uint32_t u = unsignedRule ? Arg_GetUInt32(value, 0) : static_cast<uint32_t>(Arg_GetInt32(value, 0));
      Put(out, &u, 4);
      return true;
    }
    case buffer_u64: {
      const int64_t i = RValueToInt64(value);
      Put(out, &i, 8);
      return true;
    }
    case buffer_f16: {
      const uint16_t h = Half_FromDouble(Arg_GetReal(value, 0));
      Put(out, &h, 2);
      return true;
    }
    case buffer_f32: {
      const float f = Arg_GetFloat(value, 0);
      Put(out, &f, 4);
      return true;
    }
    case buffer_f64: {
      const double d = Arg_GetReal(value, 0);
      Put(out, &d, 8);
      return true;
    }
    case buffer_string:
    case buffer_text: {
      const char* text = Arg_GetString(value, 0);
      if (!text) return false;
      out->bytes = reinterpret_cast<const uint8_t*>(text);
      out->n = static_cast<int64_t>(strlen(text)) + (type == buffer_string ? 1 : 0);
      return true;
    }
    default: return false;
  }
}

void Buffer_DecodeValue(int32_t type, const uint8_t* at, RValue* out) {
  switch (type) {
    case buffer_u8: SetInt32(out, at[0]); break;
    case buffer_s8: SetInt32(out, static_cast<int8_t>(at[0])); break;
    case buffer_bool: SetInt32(out, at[0] != 0 ? 1 : 0); break;
    case buffer_u16:
    case buffer_s16: {
      uint16_t u;
      memcpy(&u, at, 2);
      SetInt32(out, type == buffer_u16 ? static_cast<int32_t>(u) : static_cast<int16_t>(u));
      break;
    }
    case buffer_u32: {
      uint32_t u;
      memcpy(&u, at, 4);
      RValueAssignInt64(out, u);
      break;
    }
    case buffer_s32: {
      int32_t s;
      memcpy(&s, at, 4);
      SetInt32(out, s);
      break;
    }
    case buffer_u64: {
      int64_t i;
      memcpy(&i, at, 8);
      RValueAssignInt64(out, i);
      break;
    }
    case buffer_f16: {
      uint16_t h;
      memcpy(&h, at, 2);
      RValueAssignReal(out, Half_ToFloat(h));
      break;
    }
    case buffer_f32: {
      float f;
      memcpy(&f, at, 4);
      RValueAssignReal(out, f);
      break;
    }
    case buffer_f64: {
      double f;
      memcpy(&f, at, 8);
      RValueAssignReal(out, f);
      break;
    }
    default: break;
  }
}

void Buffer_DecodeText(const uint8_t* bytes, int64_t n, RValue* out) {
  RefString* s = RefString_CreateBytes(n > 0 ? reinterpret_cast<const char*>(bytes) : "",
                                       static_cast<int32_t>(n));
  RValueAssignStringRecord(out, s);
  if (s) RefString_Release(s);
}
