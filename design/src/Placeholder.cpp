// Replaced as the design stage arrives.
