// Board effects, the clear and chain effect, and the sound effects with their synthesised tones.

function spawnBoardVfx(board, src, cls) {}

function triggerChainVfx(board, chain, normalCount, rawChain) {}

function playSfx(name, gain = 1) {}

function setupSoundEffects() {}

function installRotationSound() {}
