// (part to come)
