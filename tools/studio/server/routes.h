// The studio's HTTP interface, on cpp-httplib:
//   GET  /, /studio.js, /studio.css     the page
//   GET  /picture?...                   a picture (PNG or JPEG), see ParsePictureQuery
//   GET  /api/state                     everything the page shows beside the picture
//   GET  /api/frame?frame=N|at=HH:MM    a frame's values, as the trace holds them
//   GET  /api/worker                    the worker's processes: the live one's frame, the snapshots,
//                                       whether the scout has played the whole run
//   GET  /texture?name=NAME             a texture of the sky folder, by its manifest name
//   GET  /events                        server-sent events: "state" whenever /api/state changes
//   POST /api/change                    a change to the scenario from a frame on
//   POST /api/changes/clear             no changes to the scenario
//   POST /api/settings                  a changed setting (the module restarts with it)
//   POST /api/settings/discard          the settings file's own values again
//   POST /api/settings/save             the changed settings written to the user's file
//   POST /api/scenario/save             the scenario with the changes written to a file of the studio's
//   POST /api/restart                   a new worker
// A request whose Host is not the studio's own is refused (403), a change from another site's
// page too; a bad parameter is a 400 with one line naming it; a worker busy, down or lost on the
// request is a 503. (A request reaches the routes whole and within its limits: front.h.)
#pragma once

#include <httplib.h>

#include <string>

#include "studio.h"

namespace studio {

void AddRoutes(httplib::Server* server, Studio* studio, const std::string& pageFolder, int port);

}  // namespace studio
