
 5 . 3 .2006 
S=pay
N= 12.5 
X=skip
N=inf


31.12.2005
N=1e3
S= text 

x.1.2006
N=1

3.1.2006
N=1,5
