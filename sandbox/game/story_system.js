/* Sandbox stand-in for the game's story script. It publishes nothing, so the upgrade layer runs
   its own fallbacks: the page's seven stages with the heroine, every character free to pick.
   Tests that need a story script set window.OrvelStory themselves before the page loads. */
