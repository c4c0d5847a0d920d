// Native calls by signature, generated as casts to every function type the table can hold.
#include "engine/runner/extensions/dll_invoke.h"

#include <cstddef>
#include <utility>

namespace {

constexpr int32_t kMixedMost = 4;

template <typename R, typename... A>
R CallAs(void* proc, A... a) {
  return reinterpret_cast<R (*)(A...)>(proc)(a...);
}

// Picks the type of argument i from its flag and recurses; the chosen list is the signature.
template <typename R, typename... Done>
R Mixed(void* proc, const DllArgument* args, const int32_t* flags, int32_t count, Done... done) {
  constexpr int32_t i = sizeof...(Done);
  if (i == count) return CallAs<R>(proc, done...);
  if constexpr (i < kMixedMost) {
    if (flags[i] == 1) return Mixed<R>(proc, args, flags, count, done..., args[i].text);
    return Mixed<R>(proc, args, flags, count, done..., args[i].real);
  } else {
    return R();
  }
}

template <typename R, std::size_t... I>
R Reals(void* proc, const DllArgument* args, std::index_sequence<I...>) {
  return CallAs<R>(proc, args[I].real...);
}

template <typename R, std::size_t N>
R RealsOf(void* proc, const DllArgument* args) {
  return Reals<R>(proc, args, std::make_index_sequence<N>());
}

template <typename R>
R RealsByCount(void* proc, const DllArgument* args, int32_t count, bool* called) {
  *called = true;
  switch (count) {
    case 5: return RealsOf<R, 5>(proc, args);
    case 6: return RealsOf<R, 6>(proc, args);
    case 7: return RealsOf<R, 7>(proc, args);
    case 8: return RealsOf<R, 8>(proc, args);
    case 9: return RealsOf<R, 9>(proc, args);
    case 10: return RealsOf<R, 10>(proc, args);
    case 11: return RealsOf<R, 11>(proc, args);
    case 12: return RealsOf<R, 12>(proc, args);
    case 13: return RealsOf<R, 13>(proc, args);
    case 14: return RealsOf<R, 14>(proc, args);
    case 15: return RealsOf<R, 15>(proc, args);
    case 16: return RealsOf<R, 16>(proc, args);
    default: *called = false; return R();
  }
}

}  // namespace

double DllInvoke_Real(void* proc, const DllArgument* args, const int32_t* textFlags, int32_t count) {
  return Mixed<double>(proc, args, textFlags, count);
}

const char* DllInvoke_Text(void* proc, const DllArgument* args, const int32_t* textFlags, int32_t count) {
  return Mixed<const char*>(proc, args, textFlags, count);
}

double DllInvoke_Reals(void* proc, const DllArgument* args, int32_t count, bool* called) {
  return RealsByCount<double>(proc, args, count, called);
}

const char* DllInvoke_RealsText(void* proc, const DllArgument* args, int32_t count, bool* called) {
  return RealsByCount<const char*>(proc, args, count, called);
}
