# Summary statistics.
library(stats)

summarise <- function(x) {
  if (length(x) == 0) return(NULL)
  m <- mean(x)
  s <- sd(x)
  print(paste("mean", m))
  c(mean = m, sd = s, ok = TRUE)
}

v <- c(1, 2, 3) %in% c(2)
`odd name` <- summarise(c(1, 2, 3))
