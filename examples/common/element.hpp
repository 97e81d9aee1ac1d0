// One collocation element held through the plug-in's handle, with the calls a host makes.
#ifndef OCFEM_EXAMPLES_ELEMENT_HPP
#define OCFEM_EXAMPLES_ELEMENT_HPP

#include <string>
#include <vector>

#include "plugin_loader.hpp"

namespace example {

class Element {
 public:
  explicit Element(const Plugin& plugin) : p_(plugin) { p_.create(&handle_, nullptr, nullptr); }
  ~Element() {
    if (handle_) p_.destroy(&handle_, nullptr, nullptr);
  }
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  bool valid() const { return handle_ != nullptr; }

  bool set(const char* name, double value) {
    start();
    p_.set_parameter(&handle_, name, nullptr, nullptr, &value, nullptr, &status_, message_);
    return finish();
  }

  bool set_text(const char* name, const char* text) {
    start();
    const char* texts[1] = {text};
    p_.set_parameter(&handle_, name, nullptr, nullptr, nullptr, texts, &status_, message_);
    return finish();
  }

  // Looks the method up, sizes the output as the library reports and copies the result out.
  bool get(const char* method, std::vector<double>& out, double input = 0.0) {
    start();
    int id = 0, inputs = 0, outputs = 0;
    p_.check_method(&handle_, method, &id, &inputs, &outputs, &status_, message_);
    if (!finish()) return false;
    int inputLength = 0, outputLength = 1;
    p_.method_details(&handle_, method, &id, nullptr, &inputLength, nullptr, nullptr, nullptr,
                      &outputLength, nullptr, nullptr, nullptr, &status_, message_);
    if (!finish()) return false;
    // One spare double, so that an empty result still has an address to be copied to.
    out.assign(static_cast<size_t>(outputLength > 0 ? outputLength : 0) + 1, 0.0);
    p_.calc(&handle_, method, &id, nullptr, nullptr, nullptr, &input, nullptr, nullptr, nullptr,
            out.data(), nullptr, nullptr, &status_, message_);
    out.pop_back();
    return finish();
  }

  const char* error() const { return message_; }

 private:
  void start() {
    status_ = 0;
    message_[0] = '\0';
  }
  bool finish() const { return status_ == 0; }

  const Plugin& p_;
  void* handle_ = nullptr;
  int status_ = 0;
  char message_[OCFEM_MESSAGE_SIZE] = {0};
};

}  // namespace example

#endif
