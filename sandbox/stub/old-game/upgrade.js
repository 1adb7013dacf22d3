// Stand-in for the upgrade layer as installed before the gameplay fix.
(function () {
  "use strict";
})();
