#pragma once
// The map view's camera and the saved views of a map.

#include "studio/viewport/camera_bookmarks.h"
#include "studio/viewport/viewport_camera.h"
