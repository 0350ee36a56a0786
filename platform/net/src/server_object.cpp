/*
 * Describes method parameters as bit masks of accepted rtl::VarType values and checks calls
 * against them. Expose stores a name, parameter list and handler in methods_, and Find looks the
 * name up. CheckArguments then checks the argument count and each argument's type, raising
 * EBadArguments with a Portuguese message on the first mismatch.
 */
#include "net/server_object.h"

namespace net {

ParamType::ParamType(std::initializer_list<rtl::VarType> accepted) : mask_(0) {
  for (rtl::VarType type : accepted) mask_ |= Bit(type);
}

// A mask with every bit set accepts any type; Describe tests for exactly this mask.
ParamType ParamType::Any() {
  return ParamType(~0u);
}

std::string ParamType::Describe() const {
  if (mask_ == ~0u) return "qualquer valor";
  std::string text;
  // Reads bit t as the type whose value is t and joins the names with " ou ". A mask with bits 0
  // and 2 set yields the names of types 0 and 2.
  for (unsigned t = 0; t <= static_cast<unsigned>(rtl::VarType::Array); ++t) {
    if ((mask_ & (1u << t)) == 0) continue;
    if (!text.empty()) text += " ou ";
    text += rtl::VarTypeName(static_cast<rtl::VarType>(t));
  }
  return text;
}

const MethodSpec* ServerObject::Find(const std::string& name) const {
  const auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

void ServerObject::CheckArguments(const MethodSpec& method, const CallDecoder& call) {
  const std::string& name = call.Method();
  // The count is checked first, so the type loop compares each argument with the parameter at the
  // same position.
  if (call.ArgumentCount() != method.params.size())
    throw EBadArguments(name + " espera " + std::to_string(method.params.size()) +
                        " argumento(s) e recebeu " + std::to_string(call.ArgumentCount()));
  const std::vector<rtl::VarType> types = call.ArgumentTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    if (!method.params[i].Accepts(types[i]))
      throw EBadArguments(name + ": o argumento " + std::to_string(i + 1) + " deve ser " +
                          method.params[i].Describe() + ", recebeu " + rtl::VarTypeName(types[i]));
  }
}

void ServerObject::Expose(std::string name, std::vector<ParamType> params, MethodHandler handler) {
  // Exposing a name again replaces its earlier spec.
  methods_[std::move(name)] = MethodSpec{std::move(params), std::move(handler)};
}

}  // namespace net
