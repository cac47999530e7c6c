#pragma once

#include "engine/base/Exception.h"

namespace Engine {

// A Java call that cannot be made: a missing class, method or field, arguments the method does not
// take, a result of another type than asked for, or a call on a null object. Thrown as on the
// device, where these abort the operation in progress; callers that can go on catch it.
class JavaException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace Engine
