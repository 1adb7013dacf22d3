// The upgrade layer: runs once, top to bottom, inside its own function.
(function () {
  "use strict";
