#pragma once

#include "inspect/element_info.h"

namespace vantry {

// Receives what the element inspector reports, always on the main thread and never inside
// the web view's own callback.
class ElementMapperDelegate {
  public:
    virtual ~ElementMapperDelegate() = default;

    virtual void handleElementHover(const ElementInfo& element) = 0;
    virtual void handleElementClick(const ElementInfo& element) = 0;
    virtual void handleElementLeave() = 0;
};

}  // namespace vantry
