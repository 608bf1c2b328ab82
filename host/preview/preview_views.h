// The JSON views of the panel the page reads: variables with their
// controls, mouse areas, elements, failures and sound events.
#pragma once

#include <string>
#include <vector>

#include "host/preview/preview_panel.h"

std::string VariablesJson(const std::vector<PreviewVariable>& variables);
std::string AreaJson(const PreviewMouseArea& area);
std::string FailuresJson(const std::vector<PreviewFailure>& failures);
std::string ElementsJson(const std::vector<PreviewElement>& elements);
std::string SoundEventJson(const PreviewSoundEvent& sound);
